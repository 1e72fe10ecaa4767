#pragma once
// "日报表": the guest-room daily report of a period (by default the business
// day before the current one): per room and bill the room fee, the other
// takings, the payment means and the guest kind, the totals, then the
// occupancy section; "打印" previews its pages, "导出" writes it to a
// spreadsheet. The default period comes from the desk's clock, read off the
// window's thread as it opens; 查询, 打印 and 导出 wait for it. 查询 reads
// off the window's thread too: the dialog says "读取中…", its buttons off,
// until the report is shown (platform::PressReadNotice).
//
// Opened by the room report hub (button 1049): construct on the stack,
// RunModal.

#include <bills/BillPages.h>

#include <QDateTime>
#include <QDialog>

class QDateTimeEdit;
class QPainter;
class QTreeWidget;

namespace platform {
class PressReadNotice;
}
struct CPrintInfo;

class CDlgKfrbb : public QDialog {
    Q_OBJECT
public:
    explicit CDlgKfrbb(QWidget* parent = nullptr);

    void UpdateData(bool save = true);

    QDateTime m_dtStart; // 1125 "开始时间", included
    QDateTime m_dtEnd;   // 1126 "结束时间", excluded

    QTreeWidget* List() const { return m_list; }
    const bills::DailyReportPrintData& PrintData() const { return m_printData; }

public slots:
    void OnQuery();
    void OnPrint();
    void OnExport();
    void OnOK();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    static void PrintPageCallback(QPainter* painter, CPrintInfo* info, int reserved, void* owner);

    QDateTimeEdit* m_start = nullptr;
    QDateTimeEdit* m_end = nullptr;
    QTreeWidget* m_list = nullptr;
    platform::PressReadNotice* m_reading = nullptr;
    // The period of the last query, written above the export.
    QDateTime m_queriedStart;
    QDateTime m_queriedEnd;
    bills::DailyReportPrintData m_printData;
};
