#pragma once
// "消费统计": for one business day of the earlier hand-tag model, the
// entrance fees, the consumption, and the bills closed as settled, on
// account and free. Reads only, off the window's thread: the dialog says
// "读取中…", 统计 off, until the sums are shown (platform::PressReadNotice).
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

class CDlgXftj : public QDialog {
    Q_OBJECT
public:
    explicit CDlgXftj(QWidget* parent = nullptr);

    // true: controls to members; false: members to controls.
    void UpdateData(bool save = true);

    QDateTime m_dtDate; // 1074 "统计日期"

public slots:
    // "统计": the five sums, "%.02f" each.
    void OnCount();
    // Enter does nothing.
    void OnOK();

private:
    QDateTimeEdit* m_pickDate = nullptr;
    QLabel* m_labels[5] = {};
    platform::PressReadNotice* m_reading = nullptr;
};
