#pragma once
// "查询消费纪录": the lines of one bill of the earlier hand-tag model, for
// the bill the opener sets in m_strBillId. Reads only: off the window's
// thread as it opens, the lines shown once read.
//
// No menu, key or board action opens it; a caller constructs it on the
// stack and runs it modally.

#include <QDialog>
#include <QString>

class QTreeWidget;

class CDlgChaxunXiaoFeijilu : public QDialog {
    Q_OBJECT
public:
    explicit CDlgChaxunXiaoFeijilu(QWidget* parent = nullptr);

    QString m_strBillId; // strKaiDanID of the bill shown

public slots:
    void OnInitDialog();
    // Enter does nothing.
    void OnOK();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QTreeWidget* m_list = nullptr; // 1057
    bool m_initialised = false;
};
