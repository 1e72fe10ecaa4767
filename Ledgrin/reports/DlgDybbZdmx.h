#pragma once
// The bill detail dialog 账单明细: the consumption lines of one bill, by
// number and time, opened by a double click on the revenue query.

#include <QDialog>

class QTreeWidget;

class CDlgDybbZdmx : public QDialog {
    Q_OBJECT
public:
    CDlgDybbZdmx(class CGlobal* mainGlobal, QWidget* parent = nullptr);

    QString m_strBillNo;
    QTreeWidget* List() const { return m_List; }
    // Fills the list for m_strBillNo once read, off the window's thread
    // (the first show fills it too).
    void FillList();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    class CGlobal* m_global = nullptr;
    QTreeWidget* m_List = nullptr;
    bool m_filled = false;
};
