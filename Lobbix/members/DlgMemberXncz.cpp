/*
 * Lists members with tick boxes and grants one amount of virtual value to those ticked. OnQuery
 * fills the list through a background read that also adds up the money and ends with a total row.
 * Each row carries a member id, 0 for the total, and TickedMembers relies on it to pick real
 * members. OnVirtualRecharge asks for the amount, collects the ticked ids and books the grant
 * through m_presses, so a query has to come first.
 */
#include "DlgMemberXncz.h"

#include "DlgMemberczje.h"
#include "DlgMemberxnczjl.h"
#include "MemberRecords.h"
#include "MemberScreens.h"

#include <common/AppContext.h>

#include <Tablor/ADORecordset.h>
#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>

#include <platform/DialogControls.h>
#include <platform/ModalRunner.h>
#include <platform/Money.h>
#include <platform/PressReadNotice.h>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>

CDlgMemberXncz::CDlgMemberXncz(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("283"));
    setWindowTitle(QStringLiteral("虚拟冲值"));
    m_comboGrade = platform::NumberedDropList(this, 1309);
    m_list = platform::NumberedList(this, 1308,
                                    {{QStringLiteral("编号"), 100},
                                     {QStringLiteral("姓名"), 160},
                                     {QStringLiteral("移动电话"), 160},
                                     {QStringLiteral("联系电话"), 160},
                                     {QStringLiteral("积分"), 100},
                                     {QStringLiteral("金额"), 100},
                                     {QStringLiteral("虚拟值"), 100}});
    const platform::ButtonRow buttons = platform::MakeButtonRow(
        this, {{1310, QStringLiteral("查询")}, {1229, QStringLiteral("全选")}, {1230, QStringLiteral("全不选")},
               {1311, QStringLiteral("虚拟冲值")}, {1312, QStringLiteral("冲值纪录")}});
    connect(buttons.Button(1310), &QPushButton::clicked, this, &CDlgMemberXncz::OnQuery);
    connect(buttons.Button(1229), &QPushButton::clicked, this, &CDlgMemberXncz::OnSelectAll);
    connect(buttons.Button(1230), &QPushButton::clicked, this, &CDlgMemberXncz::OnSelectNone);
    connect(buttons.Button(1311), &QPushButton::clicked, this, &CDlgMemberXncz::OnVirtualRecharge);
    connect(buttons.Button(1312), &QPushButton::clicked, this, &CDlgMemberXncz::OnShowLog);
    // The query, tick and grant buttons are handed over, so no grant can start from a half-filled
    // list. 冲值纪录 is left out because the log does not depend on the list.
    m_reading = new platform::PressReadNotice(this, buttons.Button(1310),
                                              {buttons.Button(1229), buttons.Button(1230), buttons.Button(1311)});

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("会员级别"), this));
    top->addWidget(m_comboGrade);
    top->addLayout(buttons.layout, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_reading);
    layout->addWidget(m_list, 1);
    resize(900, 480);
    new platform::DialogKeys(this, [this] { OnOK(); }, [this] { OnCancel(); });
}

void CDlgMemberXncz::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only the first show fills the combo; later ones keep the grade that was chosen.
    if (!m_initialised)
        OnInitDialog();
}

void CDlgMemberXncz::OnInitDialog()
{
    if (m_initialised)
        return;
    m_initialised = true;
    m_comboGrade->clear();
    // Data 0 stands for all members and is selected at once, so a query does not have to wait for
    // the grades that FillGrades adds.
    m_comboGrade->addItem(QStringLiteral("全部会员"), 0);
    m_comboGrade->setCurrentIndex(0);
    members::FillGrades(m_comboGrade);
}

void CDlgMemberXncz::OnQuery()
{
    // The chosen id is copied into the read, which therefore needs no access to the combo. The
    // last argument is applied to each new row and gives it an empty tick box, since Qt draws a
    // box only once a check state is set.
    m_reading->FillList(
        m_list,
        std::make_shared<varnik::OpeningResult>(
            &g_memberGlobal,
            [gradeId = m_comboGrade->currentData().toInt()](CADODatabase& db, varnik::ResultRows& rows) {
                CADORecordset rs(&db);
                // Grade ids above 0 filter through a bound parameter; 0 reads everyone. Both
                // queries sort by member number.
                if (gradeId > 0)
                    varnik::OpenOrFail(
                        rs,
                        QStringLiteral("SELECT * FROM tbl_Member_Manage where iMemberGradeID=? order by strMemberNumber"),
                        {gradeId});
                else
                    varnik::OpenOrFail(rs, QStringLiteral("SELECT * FROM tbl_Member_Manage order by strMemberNumber"));
                // Totals are kept in whole cents, so adding many rows brings no floating-point
                // drift: 10.10 and 20.20 add up as 1010 + 2020 = 3030, shown as 30.30.
                qint64 moneyTotal = 0;
                qint64 virtualValue = 0;
                for (; !rs.IsEOF(); rs.MoveNext()) {
                    const double remain = rs.FieldFloat(QStringLiteral("fRemainMoney"));
                    const double rest = rs.FieldFloat(QStringLiteral("fxncz"));
                    // A virtual value that is negative, infinite or not a number counts as 0, both
                    // in its cell and in the total: -5 is shown as 0 and takes nothing off the
                    // sum.
                    const double left = std::isfinite(rest) && rest > 0.0 ? rest : 0.0;
                    moneyTotal += money::ToCents(remain);
                    virtualValue += money::ToCents(left);
                    rows.Add({{rs.FieldString(QStringLiteral("strMemberNumber")),
                               rs.FieldString(QStringLiteral("strMemberName")),
                               rs.FieldString(QStringLiteral("strmobphone")),
                               rs.FieldString(QStringLiteral("strLinkPhone")),
                               money::Format(rs.FieldFloat(QStringLiteral("fIntegral"))), money::Format(remain),
                               money::Format(left)},
                              rs.FieldInt(QStringLiteral("nMemberID"))});
                }
                // The total row comes last and appears even when no member was found, then with
                // zero sums. Its id 0 marks it as not being a member.
                rows.Add({{QStringLiteral("汇总"), QString(), QString(), QString(), QString(),
                           money::Format(money::FromCents(moneyTotal)), money::Format(money::FromCents(virtualValue))},
                          0});
            },
            // Every member of the venue.
            CGlobal::ReadSize::Long),
        [](QTreeWidgetItem* item, const platform::TextRow&) { item->setCheckState(0, Qt::Unchecked); });
}

// Ticks every row, the total row included. That does no harm to a grant, because TickedMembers
// drops rows without a positive id.
void CDlgMemberXncz::OnSelectAll()
{
    for (int row = 0; row < m_list->topLevelItemCount(); ++row)
        m_list->topLevelItem(row)->setCheckState(0, Qt::Checked);
}

void CDlgMemberXncz::OnSelectNone()
{
    for (int row = 0; row < m_list->topLevelItemCount(); ++row)
        m_list->topLevelItem(row)->setCheckState(0, Qt::Unchecked);
}

// Collects the ids of ticked rows in list order. With two members 7 and 9 and the total row all
// ticked, the result is 7 and 9, as the total's id 0 fails the test.
std::vector<int> CDlgMemberXncz::TickedMembers() const
{
    std::vector<int> ids;
    for (int row = 0; row < m_list->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = m_list->topLevelItem(row);
        const int id = item->data(0, Qt::UserRole).toInt();
        if (item->checkState(0) == Qt::Checked && id > 0)
            ids.push_back(id);
    }
    return ids;
}

void CDlgMemberXncz::OnVirtualRecharge()
{
    CDlgMemberczje prompt(this);
    // Leaving the prompt without IDOK ends here, before ticks are collected or anything is booked.
    if (RunModal(prompt) != IDOK)
        return;
    members::VirtualGrantInput input;
    input.memberIds = TickedMembers();
    input.amount = prompt.m_fAmount;
    // With no member ticked nothing is booked, and the desk is not even taken. The empty test
    // comes first for that reason.
    if (input.memberIds.empty() || !members::TakeDesk(this, input.desk))
        return;
    members::MemberResult result;
    // The callback sets the key Press supplies, runs the grant and hands back result.press, by
    // which Press judges the outcome. The full result stays in the outer variable for ShowOutcome.
    const PressAnswer answer = m_presses.Press(
        g_mainGlobal.GetConnection(), g_memberGlobal.GetConnection(), members::VirtualGrantContent(input),
        members::VirtualGrantThatStands(input), [&](const QString& key) {
            input.key = key;
            result = members::GrantVirtualValue(*g_mainGlobal.GetConnection(), *g_memberGlobal.GetConnection(), input);
            return result.press;
        });
    if (!answer.told.isEmpty())
        MessageBox(this, answer.told, QStringLiteral("提示"), MB_OK);
    // The outcome is shown only for a grant that was pressed; in other cases result may still hold
    // its initial state, and answer.told is the message there is.
    if (answer.step == PressAnswer::Step::Pressed)
        members::ShowOutcome(this, result);
}

void CDlgMemberXncz::OnShowLog()
{
    // The log is a modal window on the stack. Nothing is read back from it, so the list and its
    // ticks stay as they are.
    CDlgMemberxnczjl log(this);
    RunModal(log);
}

void CDlgMemberXncz::OnCancel()
{
    reject();
}
