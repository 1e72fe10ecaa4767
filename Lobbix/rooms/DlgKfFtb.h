#pragma once
// "房态表": every room of the venue kind with its state and the count of
// each state; "导出" copies the list, "打印" prints the rooms of each state.
// 查询 reads off the window's thread: the dialog says "读取中…", its buttons
// off, until the list is shown (platform::PressReadNotice).
//
// Opened by the room report hub: construct on the stack, RunModal.

#include <rooms/RoomReports.h>

#include <QDateTime>
#include <QDialog>

class QDateTimeEdit;
class QPainter;
class QTreeWidget;

namespace platform {
class PressReadNotice;
}
struct CPrintInfo;

class CDlgKfFtb : public QDialog {
    Q_OBJECT
public:
    explicit CDlgKfFtb(QWidget* parent = nullptr);

    QDateTime m_dtTime; // 1328, the time of the last query (workstation clock)

    QTreeWidget* List() const { return m_list; }
    const roomreport::RoomStatusTable& Table() const { return m_table; }

    // The print frame's draw routine.
    static void DrawPageCallback(QPainter* painter, CPrintInfo* info, int reserved, void* owner);

public slots:
    void OnQuery();
    void OnExport();
    void OnPrint();
    void OnOK();

private:
    void DrawPage(QPainter& painter, const CPrintInfo& info);

    QDateTimeEdit* m_time = nullptr;
    QTreeWidget* m_list = nullptr;
    roomreport::RoomStatusTable m_table;
    platform::PressReadNotice* m_reading = nullptr;
};
