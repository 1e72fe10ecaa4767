#pragma once
// "入客统计": the guests who entered, per entrance-ticket type of the earlier
// hand-tag model, for a business day and for a free period. Reads only,
// off the window's thread: the dialog says "读取中…", 统计 off, until the
// counts are shown (platform::PressReadNotice).
//
// No menu, key or board action sends the frame's command for it; it is
// built for a caller that constructs it on the stack and runs it modally.

#include <QDateTime>
#include <QDialog>

class QDateTimeEdit;
class QLabel;

namespace platform {
class PressReadNotice;
}

class CDlgRkTj : public QDialog {
    Q_OBJECT
public:
    explicit CDlgRkTj(QWidget* parent = nullptr);

    // true: controls to members; false: members to controls.
    void UpdateData(bool save = true);

    QDateTime m_dtDate;        // 1063 "日期"
    QDateTime m_dtPeriodStart; // 1064 "时间段" from (today 09:30:00)
    QDateTime m_dtPeriodEnd;   // 1068 to (today 17:00:00)

public slots:
    // "统计": the period's counts in 1071, the business day's in 1061.
    void OnCount();
    // Enter does nothing.
    void OnOK();

private:
    QDateTimeEdit* m_pickDate = nullptr;
    QDateTimeEdit* m_pickStart = nullptr;
    QDateTimeEdit* m_pickEnd = nullptr;
    QLabel* m_labelPeriod = nullptr;
    QLabel* m_labelDay = nullptr;
    platform::PressReadNotice* m_reading = nullptr;
};
