#pragma once
// "已挂帐单结账": the bills of the earlier hand-tag model put on account;
// "结账" runs the earlier checkout (CDlgGukejiezhang) for the chosen one.
// The bills are read off the window's thread, as it opens and after each
// checkout, and listed once read.
//
// No menu, key or board action opens it; a caller constructs it on the
// stack and runs it modally.

#include <QDialog>

class QTreeWidget;

class CDlgYgzdjz : public QDialog {
    Q_OBJECT
public:
    explicit CDlgYgzdjz(QWidget* parent = nullptr);

public slots:
    void OnInitDialog();
    void FillList();
    // "结账" (1007): "请选择帐单" without a selection.
    void OnSettle();
    // Enter does nothing.
    void OnOK();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QTreeWidget* m_list = nullptr; // 1044
    bool m_initialised = false;
};
