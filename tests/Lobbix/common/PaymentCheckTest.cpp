// The one payment rule of every settlement, and the payment panel the
// settlement dialogs share: what it reads, what it tells, and how its
// amount fields take the keyboard back after a message box.

#include <common/PaymentCheck.h>
#include <common/PaymentPanel.h>

#include "SettlementCases.h"

#include <platform/MessageBox.h>

#include <QApplication>
#include <QDialog>
#include <QFocusEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using lobbix::PaymentCheck;

struct PaymentCase {
    const char* name;
    double owed, paidBefore, cash, change, nonCash;
    PaymentCheck expected;
};

const PaymentCase kPaymentCases[] = {
    {"cashCoversTheBill", 100, 0, 100, 0, 0, PaymentCheck::Accepted},
    {"cashChangeBack", 100, 0, 150, 50, 0, PaymentCheck::Accepted},
    {"cardExactly", 100, 0, 0, 0, 100, PaymentCheck::Accepted},
    {"cardOneCentOver", 100, 0, 0, 0, 100.01, PaymentCheck::NonCashAboveOwed},
    {"cardOverWithCashBack", 10, 0, -10, 0, 20, PaymentCheck::NonCashAboveOwed},
    {"cardOverWithChange", 100, 0, 0, 20, 120, PaymentCheck::NonCashAboveOwed},
    // The card pays part of the bill; the rest of the deposit goes back.
    {"cardAfterADepositAboveTheBill", 100, 150, -60, 0, 10, PaymentCheck::Accepted},
    {"cardForWhatTheDepositLeaves", 100, 60, 0, 0, 40, PaymentCheck::Accepted},
    {"depositHandedBack", 100, 150, -50, 0, 0, PaymentCheck::Accepted},
    {"wholeDepositHandedBack", 0, 150, -150, 0, 0, PaymentCheck::Accepted},
    {"cashBackWithNothingPaid", 10, 0, -10, 0, 0, PaymentCheck::RefundAbovePaid},
    {"cashBackOneCentAboveTheDeposit", 100, 150, -150.01, 0, 0, PaymentCheck::RefundAbovePaid},
    {"changeAboveTheCash", 100, 0, 50, 60, 100, PaymentCheck::RefundAbovePaid},
    {"changeFromTheDeposit", 100, 150, 0, 50, 0, PaymentCheck::Accepted},
    {"changeAboveCashAndDeposit", 100, 20, 10, 40, 0, PaymentCheck::RefundAbovePaid},
    {"underpaidIsNoConcernHere", 100, 0, 10, 0, 20, PaymentCheck::Accepted},
};

class PaymentCheckTest : public ::testing::TestWithParam<PaymentCase> {};

TEST_P(PaymentCheckTest, KeepsTheOneRule)
{
    const PaymentCase& c = GetParam();
    const lobbix::SettlementPayment payment{c.owed, c.paidBefore, c.cash, c.change, c.nonCash};
    EXPECT_EQ(lobbix::CheckPayment(payment), c.expected);
    EXPECT_EQ(lobbix::PaymentRefusalText(lobbix::CheckPayment(payment)).isEmpty(), c.expected == PaymentCheck::Accepted);
}

INSTANTIATE_TEST_SUITE_P(Cases, PaymentCheckTest, ::testing::ValuesIn(kPaymentCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What of the money paid before goes back: the points of the deposits
// follow it. Cash taken now and given back as change is none of it.
struct HandedBackCase {
    const char* name;
    double owed, paidBefore, cash, change, nonCash;
    double handedBack;
};

const HandedBackCase kHandedBackCases[] = {
    {"nothingPaidBefore", 100, 0, 150, 50, 0, 0},
    {"depositTypedBack", 100, 150, -50, 0, 0, 50},
    {"depositAsChange", 100, 150, 0, 50, 0, 50},
    {"cardNowTheDepositBack", 100, 150, -60, 0, 10, 60},
    {"storedValueBackWithNothingTyped", 10, 20, 0, 0, 0, 10},
    {"cashTypedAndTheDepositBack", 10, 500, 100, 590, 0, 490},
};

class PaidBeforeHandedBackTest : public ::testing::TestWithParam<HandedBackCase> {};

TEST_P(PaidBeforeHandedBackTest, IsWhatOfTheDepositsGoesBack)
{
    const HandedBackCase& c = GetParam();
    EXPECT_EQ(lobbix::PaidBeforeHandedBack({c.owed, c.paidBefore, c.cash, c.change, c.nonCash}), c.handedBack);
}

INSTANTIATE_TEST_SUITE_P(Cases, PaidBeforeHandedBackTest, ::testing::ValuesIn(kHandedBackCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The table every checkout shares, through the check alone, and where each
// accepted refund goes.
class SharedSettlementCaseTest : public ::testing::TestWithParam<settlementcases::SettlementCase> {};

TEST_P(SharedSettlementCaseTest, IsCheckedAndRefundedAsTheTableSays)
{
    const settlementcases::SettlementCase& c = GetParam();
    lobbix::SettlementPayment payment;
    payment.owed = c.total;
    payment.paidBefore = c.PaidBefore();
    payment.cash = c.cash;
    payment.nonCash = c.allowance + c.card + c.stored + c.preAuth;
    // A member who is gone gets nothing back: it all counts as cash.
    payment.storedBefore = c.memberGone ? 0.0 : c.depositStored;
    EXPECT_EQ(lobbix::CheckPayment(payment), c.accepted ? PaymentCheck::Accepted : PaymentCheck::NonCashAboveOwed);
    if (!c.accepted)
        return;
    const lobbix::PaymentRefund refund = lobbix::RefundOf(payment);
    EXPECT_EQ(refund.toStoredValue, c.storedBack);
    EXPECT_EQ(refund.inCash, money::RoundCents(std::max(0.0, c.cash) - c.drawer));
    EXPECT_EQ(lobbix::DrawerCash(payment), c.drawer);
    // The same refund given as change out of cash handed over now.
    payment.cash = 50;
    payment.change = money::RoundCents(50 - c.cash);
    EXPECT_EQ(lobbix::CheckPayment(payment), PaymentCheck::Accepted);
    EXPECT_EQ(lobbix::RefundOf(payment).toStoredValue, c.storedBack);
    EXPECT_EQ(lobbix::DrawerCash(payment), c.drawer);
}

INSTANTIATE_TEST_SUITE_P(Cases, SharedSettlementCaseTest, ::testing::ValuesIn(settlementcases::kSettlementCases),
                         [](const auto& info) { return settlementcases::CaseName(info.param); });

// A refund is taken from cash and cards paid before first; the rest came
// from stored value, never more than came from there.
TEST(PaymentRefund, ComesOutOfCashFirstThenStoredValue)
{
    // Each bill comes to what the money handed back leaves of what was paid.
    struct Case {
        double owed, paidBefore, storedBefore, cash, change;
        double toStored, inCash;
    };
    const Case cases[] = {
        {100, 0, 0, 100, 0, 0, 0},    // nothing back
        {10, 20, 20, -10, 0, 10, 0},  // stored deposit back to stored value
        {10, 40, 20, -30, 0, 10, 20}, // the cash deposit first
        {25, 40, 20, -15, 0, 0, 15},  // all out of the cash deposit
        {10, 20, 20, 50, 60, 10, 0},  // as change out of cash handed now
        {0, 20, 35, -20, 0, 20, 0},   // a stored part above what was paid counts as what was paid
        {0, 20, -5, -20, 0, 0, 20},   // a stored part below 0 counts as none
        // Unused stored value goes back with no cash typed for it ...
        {10, 20, 20, 0, 0, 10, 0},
        {10, 40, 20, -20, 0, 10, 20},
        // ... and what is typed as cash is all that leaves the drawer.
        {10, 40, 20, -5, 0, 10, 5},
        // Cash taken now never turns into stored value.
        {10, 20, 20, 30, 0, 10, 0},
    };
    for (const Case& c : cases) {
        const lobbix::PaymentRefund refund =
            lobbix::RefundOf({.owed = c.owed, .paidBefore = c.paidBefore, .cash = c.cash, .change = c.change,
                              .nonCash = 0, .storedBefore = c.storedBefore});
        EXPECT_EQ(refund.toStoredValue, c.toStored) << c.paidBefore << " " << c.storedBefore << " " << c.cash;
        EXPECT_EQ(refund.inCash, c.inCash) << c.paidBefore << " " << c.storedBefore << " " << c.cash;
    }
    EXPECT_EQ(lobbix::StoredValueRefundText(10, QStringLiteral("80001")),
              QStringLiteral("10.00元退回会员80001的储值卡，不退现金"));
    EXPECT_TRUE(lobbix::StoredValueRefundText(0, QStringLiteral("80001")).isEmpty());
    // With cash handed back too, both parts are named.
    EXPECT_EQ(lobbix::StoredValueRefundText(10, QStringLiteral("80001"), 10),
              QStringLiteral("现金退 10.00 元，10.00 元退回会员80001的储值卡"));
    EXPECT_EQ(lobbix::CashAndStoredValueBackText(0, 524, QStringLiteral("80001")),
              QStringLiteral("现金退 0.00 元，524.00 元退回会员80001的储值卡"));
    EXPECT_TRUE(lobbix::StoredValueRefundText(0, QStringLiteral("80001"), 10).isEmpty());
    // A deposit kept for the guest is named as kept, not as cash.
    EXPECT_EQ(lobbix::StoredValueRefundText(10, QStringLiteral("80001"), 0, 20),
              QStringLiteral("押金 20.00 元未退，10.00 元退回会员80001的储值卡"));
    EXPECT_EQ(lobbix::KeptDepositText(100, 0, QStringLiteral("80001")), QStringLiteral("押金 100.00 元未退"));
    EXPECT_EQ(lobbix::StoredValueBackLine(14, QStringLiteral("80001")), QStringLiteral("退回储值卡:14.00 会员80001"));
}

TEST(PaymentCheckText, NonCashKeepsTheCheckoutsWords)
{
    EXPECT_EQ(lobbix::PaymentRefusalText(PaymentCheck::NonCashAboveOwed),
              QStringLiteral("折让、代金券、储值卡和信用卡支付超过应付金额，不能找零"));
}

// A dialog with a panel of one shown and two typed amounts and a text.
class PaymentPanelDialog : public QDialog {
public:
    PaymentPanelDialog()
    {
        panel = new CPaymentPanel(this, 2);
        total = panel->AddShown(1062, QStringLiteral("合计"), &m_total);
        cash = panel->AddTyped(1140, QStringLiteral("现金支付"), money::kPaymentField, &m_cash);
        card = panel->AddTyped(1142, QStringLiteral("信用卡支付"), money::kPaymentField, &m_card);
        docNo = panel->AddText(1144, QStringLiteral("单据号"), &m_docNo, 4);
        panel->SetOnLeave([this](QLineEdit* left) { leaves.push_back(left->objectName()); });
        (new QVBoxLayout(this))->addWidget(panel);
        panel->Show();
    }

    CPaymentPanel* panel;
    QLineEdit* total;
    QLineEdit* cash;
    QLineEdit* card;
    QLineEdit* docNo;
    double m_total = 12.5;
    double m_cash = 0;
    double m_card = 0;
    QString m_docNo;
    QStringList leaves;
};

TEST(PaymentPanel, ReadsEveryTypedAmountOrNone)
{
    platform::MessageBoxScript boxes;
    PaymentPanelDialog dlg;
    EXPECT_EQ(dlg.total->text(), QStringLiteral("12.50"));
    EXPECT_EQ(dlg.cash->text(), QStringLiteral("0.00"));
    dlg.cash->setText(QStringLiteral("20"));
    dlg.card->setText(QStringLiteral("1.005"));
    dlg.docNo->setText(QStringLiteral("A1"));
    EXPECT_FALSE(dlg.panel->Save(QStringLiteral("提示")));
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{money::TooManyDecimalsText(money::kPaymentField)});
    EXPECT_EQ(dlg.m_cash, 0.0);
    EXPECT_TRUE(dlg.m_docNo.isEmpty());
    EXPECT_EQ(dlg.card->selectedText(), QStringLiteral("1.005"));

    dlg.card->setText(QStringLiteral("5"));
    dlg.total->setText(QStringLiteral("99"));
    ASSERT_TRUE(dlg.panel->Save(QStringLiteral("提示")));
    EXPECT_EQ(dlg.m_cash, 20.0);
    EXPECT_EQ(dlg.m_card, 5.0);
    EXPECT_EQ(dlg.m_docNo, QStringLiteral("A1"));
    // A shown amount is never read back.
    EXPECT_EQ(dlg.m_total, 12.5);
    dlg.panel->Show();
    EXPECT_EQ(dlg.total->text(), QStringLiteral("12.50"));
    // The text is kept to its column.
    dlg.docNo->setText(QStringLiteral("ABCDEFG"));
    EXPECT_EQ(dlg.docNo->text(), QStringLiteral("ABCD"));
}

TEST(PaymentPanel, TellsTheSharedRefusal)
{
    platform::MessageBoxScript boxes;
    PaymentPanelDialog dlg;
    EXPECT_FALSE(dlg.panel->Refuses({100, 0, 100, 0, 0}));
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_TRUE(dlg.panel->Refuses({10, 0, -10, 0, 20}));
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{QStringLiteral("折让、代金券、储值卡和信用卡支付超过应付金额，不能找零")});
}

// After a message box the window gives the focus back to the amount: its
// text is selected, so typing 476 makes 476, not 0.00476 (which the parser
// then refuses at every try).
TEST(PaymentPanel, AnAmountSelectsItsTextWhenTheWindowComesBack)
{
    platform::MessageBoxScript boxes;
    PaymentPanelDialog dlg;
    dlg.show();
    dlg.cash->setFocus();
    dlg.panel->Show(); // as a recompute does: the cursor ends after "0.00"
    EXPECT_FALSE(dlg.cash->hasSelectedText());
    MessageBox(&dlg, QStringLiteral("账单不平衡，不能结账"), QStringLiteral("提示"), MB_OK);
    QFocusEvent back(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(dlg.cash, &back);
    QTest::keyClicks(dlg.cash, QStringLiteral("476"));
    EXPECT_EQ(dlg.cash->text(), QStringLiteral("476"));
    ASSERT_TRUE(dlg.panel->Save(QStringLiteral("提示")));
    EXPECT_EQ(dlg.m_cash, 476.0);
    EXPECT_EQ(boxes.Boxes().size(), 1u);

    // A click into the field keeps the cashier's caret where it was put.
    dlg.panel->Show();
    QFocusEvent click(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(dlg.cash, &click);
    EXPECT_FALSE(dlg.cash->hasSelectedText());
    dlg.hide();
}

// Leaving for another field recomputes; a message box or another window
// taking the focus does not, so a refusal is never asked again behind its
// own box.
TEST(PaymentPanel, LeavingAnAmountRecomputesOnlyWithinTheWindow)
{
    PaymentPanelDialog dlg;
    const std::pair<Qt::FocusReason, bool> reasons[] = {{Qt::TabFocusReason, true},
                                                        {Qt::MouseFocusReason, true},
                                                        {Qt::OtherFocusReason, true},
                                                        {Qt::ActiveWindowFocusReason, false},
                                                        {Qt::PopupFocusReason, false}};
    for (const auto& [reason, leaves] : reasons) {
        dlg.leaves.clear();
        QFocusEvent out(QEvent::FocusOut, reason);
        QApplication::sendEvent(dlg.card, &out);
        EXPECT_EQ(dlg.leaves, leaves ? QStringList{QStringLiteral("1142")} : QStringList()) << int(reason);
    }
    // The text and the shown amounts ask for nothing.
    dlg.leaves.clear();
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(dlg.docNo, &out);
    QApplication::sendEvent(dlg.total, &out);
    EXPECT_TRUE(dlg.leaves.isEmpty());
}

} // namespace
