/*
 * Takes a month-card payment for a loaded member and books it for this month or the next. The base
 * class finds the member and hands it to TakeMember, which fills the shown window and clears the
 * amounts. OnTopUp then gathers the typed values, books them through PressChange and prints a
 * receipt for a newly posted change. The fields registered in the constructor are what UpdateData
 * moves to and from the controls.
 */
#include "DlgHyYkcz.h"

#include "MemberReceipts.h"
#include "MemberRecords.h"
#include "MemberScreens.h"

#include <common/AppContext.h>

#include <Varnik/Global.h>

#include <platform/DialogControls.h>
#include <platform/MessageBox.h>
#include <platform/Money.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

CDlgHyYkcz::CDlgHyYkcz(QWidget* parent)
    : CMemberLookupDialog(parent, 304, QStringLiteral("月卡充值"), kTopUpCard, QStringLiteral("monthtopup"))
{
    AddShown("有效日期", 1373, &m_strWindow);
    m_comboMonth = platform::NumberedDropList(this, 1375);
    AddChoice("充值月份", m_comboMonth);
    AddTyped("现    金", 1001, &m_fCash, money::kPaymentField, Opens::WithMember);
    QLineEdit* credit = AddTyped("信 用 卡", 1036, &m_fCredit, money::kPaymentField, Opens::WithMember);
    // Tab goes from the payment to the month.
    QWidget::setTabOrder(credit, m_comboMonth);
    connect(AddAction(1011, QStringLiteral("冲值")), &QPushButton::clicked, this, &CDlgHyYkcz::OnTopUp);
    resize(360, 240);
    // Comes after the controls are registered, so they start out showing the fields' initial
    // values.
    UpdateData(false);
}

void CDlgHyYkcz::InitControls()
{
    // Each item carries its PaidMonth value as data. PaidMonthChoice reads that data and not the
    // row index, so the items could be reordered without changing what is booked.
    m_comboMonth->addItem(QStringLiteral("本月"), int(members::PaidMonth::ThisMonth));
    m_comboMonth->addItem(QStringLiteral("下月"), int(members::PaidMonth::NextMonth));
    m_comboMonth->setCurrentIndex(0);
}

int CDlgHyYkcz::PaidMonthChoice() const
{
    return m_comboMonth->currentData().toInt();
}

bool CDlgHyYkcz::TakeMember(const members::MemberCardState& member)
{
    m_dtValidFrom = member.validFrom;
    m_dtValidTo = member.validTo;
    m_strWindow = members::WindowText(m_dtValidFrom, m_dtValidTo);
    // An amount typed for the member loaded before must not carry over to this one.
    m_fCash = m_fCredit = 0.0;
    return true;
}

void CDlgHyYkcz::OnTopUp()
{
    members::MonthTopUpInput input;
    // The order matters: without a member there is nothing to book, UpdateData brings the typed
    // amounts into the fields, and Address completes the input. If one of them fails, nothing is
    // booked and the dialog stays open.
    if (!MemberLoaded() || !UpdateData(true) || !Address(input))
        return;
    input.choice = members::PaidMonth(PaidMonthChoice());
    input.cash = m_fCash;
    input.creditCard = m_fCredit;
    members::MemberResult result;
    // The input without its key describes the change to PressChange; the key arrives in the
    // callback and is set just before TopUpMonth runs. The callback fills result, which the
    // receipt needs afterwards.
    const Change change = PressChange(
        members::MonthTopUpContent(input), members::MonthTopUpThatStands(input),
        [&](const QString& key) {
            input.key = key;
            return members::TopUpMonth(*g_mainGlobal.GetConnection(), *g_memberGlobal.GetConnection(), input);
        },
        result);
    if (change == Change::NotPosted)
        return;
    // A change that already stands ends the dialog like a new one, but without printing a receipt.
    if (change == Change::Stands) {
        EnableControls(false);
        done(IDOK);
        return;
    }
    auto receipt = MemberReceipt<members::MonthCardReceipt>(input.desk);
    // The month printed comes from the window the booking returned, not from the combo or the
    // window loaded earlier.
    receipt.paidMonth = result.window.PaidMonthText();
    receipt.cash = m_fCash;
    receipt.creditCard = m_fCredit;
    // The two payments are added and rounded to cents, because doubles drift: 0.1 in cash and 0.2
    // by credit card add up to 0.30000000000000004, which becomes 0.30.
    members::PrintReceipt(this, members::MonthTopUpLines(receipt),
                          {QStringLiteral("月卡充值，"), QStringLiteral("收取"), money::RoundCents(m_fCash + m_fCredit),
                           QString()});
    EnableControls(false);
    done(IDOK);
}
