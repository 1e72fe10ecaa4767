#pragma once
// "打印报表" of a guest-room installation: the room cashier report (what the
// logged-in operator took in a period, by payment kind, shown and printed
// on one page) and the hub of the room reports. The period starts as the
// business day of the desk's clock, read off the window's thread as it
// opens; 查询 and 打印 wait for it. 查询 reads off the window's thread too:
// the dialog says "读取中…", 查询 and 打印 off, until the totals are shown
// (platform::PressReadNotice).
//
// Opened by the frame (command 32798, guest rooms): construct on the stack,
// RunModal. The daily report and the birthday report belong to other parts
// of the front desk and are opened through the frame's dialog registry;
// their buttons stay disabled while they have no opener.

#include <QDateTime>
#include <QDialog>
#include <QString>

class FrameDialogs;
class QDateTimeEdit;
class QLineEdit;
class QPainter;
class QPushButton;

namespace platform {
class PressReadNotice;
}
struct CPrintInfo;

class CDlgKfcxPrintReport : public QDialog {
    Q_OBJECT
public:
    explicit CDlgKfcxPrintReport(QWidget* parent = nullptr);

    void UpdateData(bool save = true);

    QDateTime m_dtStart;             // 1053 "开始时间:"
    QDateTime m_dtEnd;               // 1054 "结束时间"
    double m_fCash = 0;              // 1140 现金
    double m_fCard = 0;              // 1269 POS
    double m_fPreAuth = 0;           // 1141 预授权
    double m_fPreAuthCompleted = 0;  // 1270 预授权完成

    // The registry the daily and birthday reports open through; the
    // standard one unless set. Not owned.
    void SetDialogs(FrameDialogs* dialogs);
    QPushButton* Button(int id) const;

    // The print frame's draw routine.
    static void DrawPageCallback(QPainter* painter, CPrintInfo* info, int reserved, void* owner);

public slots:
    // "查询": the cashier report of the period.
    void OnQuery();
    // "打印": the report of the period, in a preview.
    void OnPrint();
    void OnExpectedDepartures();
    void OnDailyReport();
    void OnBirthdayReport();
    void OnRoomStatusTable();
    void OnOccupancy();
    void OnGuestStatistics();
    void OnOK();

private:
    // Reads and shows the period's takings of the account `operatorName`;
    // a read that fails throws CAdoError, nothing shown.
    void ShowTotals(const QString& operatorName);
    void DrawPage(QPainter& painter);

    QString m_printOperator; // 操作员 of the print, read as it was asked for
    QDateTime m_printTime;   // 打印时间 of the print, read with it

    QDateTimeEdit* m_start = nullptr;
    QDateTimeEdit* m_end = nullptr;
    QLineEdit* m_editCash = nullptr;
    QLineEdit* m_editCard = nullptr;
    QLineEdit* m_editPreAuth = nullptr;
    QLineEdit* m_editPreAuthCompleted = nullptr;
    platform::PressReadNotice* m_reading = nullptr;
    FrameDialogs* m_dialogs = nullptr;
};
