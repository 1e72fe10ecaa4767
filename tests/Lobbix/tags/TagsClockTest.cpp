// The hand-tag check-in and checkout read the server's clock before they
// write anything: when that read fails (a lost session on either engine,
// the connection reset on PostgreSQL) nothing is posted, one box tells it
// truly, and no date before the venue's day is kept anywhere; the next
// press posts at the server's time.

#include "CheckoutFixture.h"

#include <tuple>

namespace {

using namespace checkouttest;

// The day the venue's rows begin: every date kept is on it or later.
const QDate kVenueDay(2026, 4, 1);

// F7: a deposit of 100.00 in cash on the sample bill.
ClockReadPosting Deposit(CheckoutInstallation& inst)
{
    inst.SampleBill();
    return {ClockOf::Member,
            [] {
                std::unique_ptr<CDlgCflbjz> dlg = OpenCheckout(QStringLiteral("001"));
                Type(*dlg, "1140", QStringLiteral("100"));
                return dlg;
            },
            [](QDialog& dlg) { As<CDlgCflbjz>(dlg).OnDeposit(); }};
}

// 结账 of the sample bill in cash, its bill never printed.
ClockReadPosting Checkout(CheckoutInstallation& inst)
{
    inst.SampleBill();
    return {ClockOf::Member,
            [] {
                std::unique_ptr<CDlgCflbjz> dlg = OpenCheckout(QStringLiteral("001"));
                Type(*dlg, "1140", QStringLiteral("300"));
                return dlg;
            },
            [](QDialog& dlg) { As<CDlgCflbjz>(dlg).OnSettle(); },
            {QStringLiteral("帐单未打印，是否结帐? ")}};
}

// 单个结账: number 002 of the sample bill leaves.
ClockReadPosting SingleCheckout(CheckoutInstallation& inst)
{
    inst.SampleBill();
    return {ClockOf::Member, [] { return OpenCheckout(QStringLiteral("002")); },
            [](QDialog& dlg) { As<CDlgCflbjz>(dlg).OnSingleCheckout(); }};
}

// 登记 of number 003 with two guests.
ClockReadPosting CheckIn(CheckoutInstallation&)
{
    return {ClockOf::Member,
            [] {
                auto dlg = std::make_unique<CDlgCflbdj>();
                dlg->findChild<QLineEdit*>(QStringLiteral("1149"))->setText(QStringLiteral("003"));
                dlg->findChild<QLineEdit*>(QStringLiteral("1224"))->setText(QStringLiteral("2"));
                dlg->OnAdd();
                return dlg;
            },
            [](QDialog& dlg) { As<CDlgCflbdj>(dlg).OnSave(); }};
}

struct TagsClockCase {
    const char* name;
    ClockReadPosting (*posting)(CheckoutInstallation&);
};

const TagsClockCase kCases[] = {
    {"Deposit", Deposit},
    {"Checkout", Checkout},
    {"SingleCheckout", SingleCheckout},
    {"CheckIn", CheckIn},
};

class TagsClockTest : public ::testing::TestWithParam<std::tuple<Engine, NameReadFault, TagsClockCase>> {
protected:
    void SetUp() override
    {
        if (!m_inst.Make(std::get<0>(GetParam())))
            GTEST_SKIP() << "no database for this engine";
    }
    CheckoutInstallation m_inst;
};

TEST_P(TagsClockTest, AClockThatCannotBeReadPostsNothingAndIsToldOnce)
{
    const ClockReadPosting posting = std::get<2>(GetParam()).posting(m_inst);
    ExpectAClockThatCannotBeReadPostsNothing(m_inst, std::get<1>(GetParam()), posting, kVenueDay);
}

INSTANTIATE_CLOCK_READ_TABLE(TagsClockTest, kCases);

} // namespace
