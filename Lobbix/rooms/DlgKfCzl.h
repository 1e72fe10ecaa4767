#pragma once
// "出租率": the occupancy rate of a period by room type, the house's rate,
// takings and average price, the hourly stays and the stays that ended
// within the free minutes ("开房异常表"); "导出" copies the list with the
// period of the query that filled it. 查询 reads off the window's thread:
// the dialog says "读取中…", its buttons off, until the list is shown
// (platform::PressReadNotice).
//
// Opened by the room report hub: construct on the stack, RunModal.

#include <QDateTime>
#include <QDialog>

class QDateTimeEdit;
class QTreeWidget;

namespace platform {
class PressReadNotice;
}

class CDlgKfCzl : public QDialog {
    Q_OBJECT
public:
    explicit CDlgKfCzl(QWidget* parent = nullptr);

    void UpdateData(bool save = true);

    QDateTime m_dtStart; // 1053 "开始时间:"
    QDateTime m_dtEnd;   // 1054 "结束时间"

    QTreeWidget* List() const { return m_list; }

public slots:
    // "查询".
    void OnQuery();
    // "导出".
    void OnExport();
    void OnOK();

private:
    QDateTimeEdit* m_start = nullptr;
    QDateTimeEdit* m_end = nullptr;
    QTreeWidget* m_list = nullptr;
    platform::PressReadNotice* m_reading = nullptr;
    // The period the list shows: the default one until the first query.
    QDateTime m_dtListedStart;
    QDateTime m_dtListedEnd;
};
