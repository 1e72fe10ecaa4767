#pragma once
// "技师上钟明细": the technician lines of one business day of the earlier
// tables, for all technicians or one (OldTechnicianQueries). Reads only,
// off the window's thread: the dialog says "读取中…", 查询 and the list off,
// until the lines are shown (platform::PressReadNotice).
//
// No menu, key or board action sends the frame's command for it; it is
// built for a caller that constructs it on the stack and runs it modally.

#include <QDateTime>
#include <QDialog>
#include <QString>

class QDateTimeEdit;
class QLineEdit;
class QTreeWidget;

namespace platform {
class PressReadNotice;
}

class CDlgJsszmx : public QDialog {
    Q_OBJECT
public:
    explicit CDlgJsszmx(QWidget* parent = nullptr);

    // true: controls to members; false: members to controls.
    void UpdateData(bool save = true);

    QString m_strTechnician; // 1078 "技师编号"
    QDateTime m_dtDate;      // 1081 "日期"

public slots:
    // "查询": the day's lines; "没有该技师的纪录" for an unknown number.
    void OnQuery();
    // Enter does nothing.
    void OnOK();

private:
    QLineEdit* m_editTechnician = nullptr;
    QDateTimeEdit* m_pickDate = nullptr;
    QTreeWidget* m_list = nullptr;
    platform::PressReadNotice* m_reading = nullptr;
};
