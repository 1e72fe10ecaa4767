#pragma once
// "顾客账单查询": every bill of the venue kind closed in a period with its
// amounts, payment split, operator and state, then the "汇总" row; "导出"
// writes the whole result of the last 查询 to a spreadsheet.
//
// Opened by the frame (command 32781): construct on the stack, RunModal.

#include <QDateTime>
#include <QDialog>

class QDateTimeEdit;

namespace platform {
class ResultList;
class RowListView;
}

class CDlgGkZdcx : public QDialog {
    Q_OBJECT
public:
    explicit CDlgGkZdcx(QWidget* parent = nullptr);

    void UpdateData(bool save = true);

    QDateTime m_dtStart; // 1053 "开始时间:"
    QDateTime m_dtEnd;   // 1054 "结束时间"

    platform::RowListView* List() const { return m_list; }
    // Pages the list: 查询 shows the first page of its result, scrolling
    // shows the rest of that same result, "汇总" (summed from its bills)
    // after the last page.
    platform::ResultList* Pager() const { return m_pager; }

public slots:
    void OnQuery();
    void OnExport();
    void OnOK();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QDateTimeEdit* m_start = nullptr;
    QDateTimeEdit* m_end = nullptr;
    platform::RowListView* m_list = nullptr;
    platform::ResultList* m_pager = nullptr;
};
