#pragma once
// The virtual recharge (dialog 283 "虚拟冲值"): members listed by grade
// with a "汇总" row, ticked, and granted one virtual amount: each ticked
// member's virtual value becomes the amount and the balance changes by the
// amount less what is left of the last grant. All ticked members or none,
// through the dialog's press series: a grant pressed again after a lost
// answer is taken once. The grades follow "全部会员" once read off the
// window's thread. 查询 reads off it too, the list filled a batch at a
// time: the dialog says "读取中…", its buttons off, until the list is
// whole (platform::PressReadNotice).
//
// Opened by the frame (会员管理 > 虚拟冲值, right 88).

#include <Varnik/PressSeries.h>

#include <QDialog>

#include <vector>

class QComboBox;
class QTreeWidget;

namespace platform {
class PressReadNotice;
}

class CDlgMemberXncz : public QDialog {
    Q_OBJECT
public:
    explicit CDlgMemberXncz(QWidget* parent = nullptr);

    QTreeWidget* List() const { return m_list; }
    QComboBox* GradeCombo() const { return m_comboGrade; }
    // nMemberID of the ticked member rows (the totals row never counts).
    std::vector<int> TickedMembers() const;

public slots:
    void OnInitDialog();
    // "查询": the members of the chosen grade by number, then "汇总".
    void OnQuery();
    void OnSelectAll();
    void OnSelectNone();
    // "虚拟冲值": the amount of CDlgMemberczje granted to the ticked members.
    void OnVirtualRecharge();
    // "冲值纪录": CDlgMemberxnczjl.
    void OnShowLog();
    void OnOK() {}
    void OnCancel();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QComboBox* m_comboGrade = nullptr;
    QTreeWidget* m_list = nullptr;
    platform::PressReadNotice* m_reading = nullptr;
    bool m_initialised = false;
    PressSeries m_presses{QStringLiteral("virtualgrant")};
};
