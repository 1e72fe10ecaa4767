#pragma once
// The virtual grants of a period (dialog 285 "虚拟冲值记录"), both ends
// included, proposed as the current business day, with a "汇总" row. 查询
// reads off the window's thread: the dialog says "读取中…", 查询 off, until
// the list is shown (platform::PressReadNotice).

#include <QDateTime>
#include <QDialog>

class QDateTimeEdit;
class QTreeWidget;

namespace platform {
class PressReadNotice;
}

class CDlgMemberxnczjl : public QDialog {
    Q_OBJECT
public:
    explicit CDlgMemberxnczjl(QWidget* parent = nullptr);

    QDateTime m_dtStart; // 1125 "开始"
    QDateTime m_dtEnd;   // 1126 "结束"

    QTreeWidget* List() const { return m_list; }

public slots:
    // "查询".
    void OnQuery();
    void OnOK() {}
    void OnCancel();

private:
    QDateTimeEdit* m_start = nullptr;
    QDateTimeEdit* m_end = nullptr;
    QTreeWidget* m_list = nullptr;
    platform::PressReadNotice* m_reading = nullptr;
};
