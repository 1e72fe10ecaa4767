#pragma once
// "反打单": the bills of the venue kind closed (settled, on account, free or
// void) in a period; "修改" or a double click opens the chosen bill in the
// re-settle dialog of the venue kind (CDlgFddKf for guest rooms, else
// CDlgFddcl) and logs "反打单%s" when that dialog saved it.
//
// Opened by the frame (command 32797): construct on the stack, RunModal.

#include <QDateTime>
#include <QDialog>

class QDateTimeEdit;
class QTreeWidget;

namespace roomreport {
class ListPager;
}

class CDlgFdd : public QDialog {
    Q_OBJECT
public:
    explicit CDlgFdd(QWidget* parent = nullptr);

    void UpdateData(bool save = true);

    QDateTime m_dtStart; // 1125 "开始"
    QDateTime m_dtEnd;   // 1126 "结束"

    QTreeWidget* List() const { return m_list; }
    // Pages the list: the query shows its first page, scrolling reads on.
    roomreport::ListPager* Pager() const { return m_pager; }

public slots:
    void OnQuery();
    void OnModify();
    void OnDblclkList();
    void OnOK();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QDateTimeEdit* m_start = nullptr;
    QDateTimeEdit* m_end = nullptr;
    QTreeWidget* m_list = nullptr;
    roomreport::ListPager* m_pager = nullptr;
};
