#pragma once
// "计时设置": the start, the end and the left flag ("结束") of one usage
// record. The opener sets m_nKey before the run; "保存" writes
// (BillEdits::SetTiming) and closes with IDOK. A record that has left keeps
// its flag (the box is ticked and disabled) but its times can be moved.
// The record is read off the window's thread as it opens; 保存 waits for it.

#include <QDateTime>
#include <Varnik/PressSeries.h>

#include <QDialog>

class QCheckBox;
class QDateTimeEdit;
class QPushButton;

class CDlgCfjsset : public QDialog {
    Q_OBJECT
public:
    explicit CDlgCfjsset(QWidget* parent = nullptr);

    // true: controls to members; false: members to controls.
    void UpdateData(bool save = true);

    int m_nKey = 0;        // nkdbhsysy of the record
    QDateTime m_dtStart;   // 1125 "开始时间"
    QDateTime m_dtEnd;     // 1126 "结束时间"
    int m_bLeft = 0;       // 1237 "结束"

public slots:
    // Shows the record's times and flag.
    void OnInitDialog();
    // "保存": an end before the start, or an open record starting after
    // now, is refused and the dialog stays.
    void OnOK();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPushButton* m_btnSave = nullptr;
    QDateTimeEdit* m_pickStart = nullptr;
    QDateTimeEdit* m_pickEnd = nullptr;
    QCheckBox* m_checkLeft = nullptr;
    bool m_initialised = false;
    PressSeries m_presses{QStringLiteral("timing")};
};
