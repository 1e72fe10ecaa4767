#pragma once
// The virtual grants of a period (dialog 285 "虚拟冲值记录"), both ends
// included, proposed as the current business day, with a "汇总" row.

#include <QDateTime>
#include <QDialog>

class QDateTimeEdit;
class QTreeWidget;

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
};
