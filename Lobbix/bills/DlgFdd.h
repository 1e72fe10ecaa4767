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

namespace platform {
class ResultList;
class RowListView;
}

class CDlgFdd : public QDialog {
    Q_OBJECT
public:
    explicit CDlgFdd(QWidget* parent = nullptr);

    void UpdateData(bool save = true);

    QDateTime m_dtStart; // 1125 "开始"
    QDateTime m_dtEnd;   // 1126 "结束"

    platform::RowListView* List() const { return m_list; }
    // Pages the list: 查询 shows the first page of its result, scrolling
    // shows the rest of that same result.
    platform::ResultList* Pager() const { return m_pager; }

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
    platform::RowListView* m_list = nullptr;
    platform::ResultList* m_pager = nullptr;
};
