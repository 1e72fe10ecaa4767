// The postings of the settled-bill and deposit screens read the server's
// clock before they write anything: when that read fails (a lost session
// on either engine, the connection reset on PostgreSQL) nothing is
// posted, one box tells it truly, and no date before the venue's day is
// kept anywhere; the next press posts at the server's time.

#include "BillsFixture.h"

#include <bills/Deposits.h>
#include <bills/DlgCzYjgl.h>
#include <bills/DlgFddKf.h>
#include <bills/DlgFddcl.h>
#include <bills/DlgFddxgsj.h>
#include <bills/DlgYgzdJeiZhang.h>

#include <platform/ModalRunner.h>

#include <QTreeWidget>

#include <tuple>

namespace {

using namespace billstest;

// The day the venue's rows begin: every date kept is on it or later.
const QDate kVenueDay(2026, 4, 1);

// 押金管理 收取: 100.00 left by the guest of A01.
ClockReadPosting DepositTaken(BillsInstallation&)
{
    return {ClockOf::Member,
            [] {
                auto dlg = std::make_unique<CDlgCzYjgl>();
                dlg->OnStartTake();
                Type(*dlg, 1302, QStringLiteral("A01"));
                Type(*dlg, 1069, QStringLiteral("100"));
                return dlg;
            },
            [](QDialog& dlg) { As<CDlgCzYjgl>(dlg).OnConfirmTake(); }};
}

// 押金管理 退还 of a deposit of 100.00 held.
ClockReadPosting DepositReturned(BillsInstallation& inst)
{
    const bills::DepositResult held =
        bills::TakeDeposit(*inst.Db(), {QStringLiteral("A01"), QStringLiteral("王"), QString(), 100, QString()},
                           {inst.App().m_nVenueKind, 1, QString(), kNow});
    EXPECT_EQ(held.outcome, bills::DepositOutcome::Done);
    return {ClockOf::Member,
            [] {
                auto dlg = std::make_unique<CDlgCzYjgl>();
                dlg->OnQuery();
                testsupport::AwaitOpeningReads(dlg);
                dlg->List()->setCurrentItem(dlg->List()->topLevelItem(0));
                return dlg;
            },
            [](QDialog& dlg) { As<CDlgCzYjgl>(dlg).OnRefund(); },
            {QStringLiteral("是否退回押金")}};
}

// 挂账结账 of bill G1 (200.00 due), all in cash.
ClockReadPosting OnAccountSettled(BillsInstallation& inst)
{
    inst.AddBill(QStringLiteral("G1"), 2, {30, 0, 30}, "2026-05-01 12:30:00");
    inst.AddUsage(QStringLiteral("G1"), QStringLiteral("A01"), 1, 2, 50);
    inst.AddLine(QStringLiteral("G1"), {QStringLiteral("A01"), QStringLiteral("茶水"), 20, 2});
    return {ClockOf::Member,
            [] {
                auto dlg = std::make_unique<CDlgYgzdJeiZhang>();
                dlg->m_strBillNoArg = QStringLiteral("G1");
                dlg->OnInitDialog();
                testsupport::AwaitOpeningReads(dlg);
                Type(*dlg, 1140, QStringLiteral("100"));
                return dlg;
            },
            [](QDialog& dlg) { As<CDlgYgzdJeiZhang>(dlg).OnSettle(); }};
}

// 反打单 of number bill B1: 100.00 in cash becomes 60.00 cash and 40.00 vouchers.
ClockReadPosting NumberBillResettled(BillsInstallation& inst)
{
    inst.AddBill(QStringLiteral("B1"), 1, {100, 0, 100});
    inst.AddLine(QStringLiteral("B1"), {QStringLiteral("A01"), QStringLiteral("茶水"), 50, 2});
    return {ClockOf::Member,
            [] {
                auto dlg = std::make_unique<CDlgFddcl>();
                dlg->m_strKdh = QStringLiteral("B1");
                dlg->OnInitDialog();
                testsupport::AwaitOpeningReads(dlg);
                Type(*dlg, 1140, QStringLiteral("60"));
                Type(*dlg, 1141, QStringLiteral("40"));
                return dlg;
            },
            [](QDialog& dlg) { As<CDlgFddcl>(dlg).OnSettle(); }};
}

// 反打单's line edit: 茶水 of bill B1 at 18.00 x 3.
ClockReadPosting NumberBillLineEdited(BillsInstallation& inst)
{
    inst.AddBill(QStringLiteral("B1"), 1, {40, 0, 40});
    inst.AddLine(QStringLiteral("B1"), {QStringLiteral("A01"), QStringLiteral("茶水"), 20, 2});
    auto modal = std::make_shared<platform::ModalScript>();
    modal->On<CDlgFddxgsj>([](CDlgFddxgsj& edit) {
        edit.m_fPrice = 18;
        edit.m_fQty = 3;
        return IDOK;
    });
    return {ClockOf::Member,
            [] {
                auto dlg = std::make_unique<CDlgFddcl>();
                dlg->m_strKdh = QStringLiteral("B1");
                dlg->OnInitDialog();
                testsupport::AwaitOpeningReads(dlg);
                dlg->List()->setCurrentItem(dlg->List()->topLevelItem(0));
                return dlg;
            },
            [modal](QDialog& dlg) { As<CDlgFddcl>(dlg).OnDblclkList(); }};
}

// 反打单 of room bill R1: 168.00 in cash becomes 100.00 cash and 68.00 by POS.
ClockReadPosting RoomBillResettled(BillsInstallation& inst)
{
    inst.AddBill(QStringLiteral("R1"), 1, {168, 0, 168}, "2026-05-01 12:30:00", 0, 1);
    inst.AddLine(QStringLiteral("R1"), {QStringLiteral("101"), QStringLiteral("房费"), 168, 1});
    return {ClockOf::Member,
            [] {
                auto dlg = std::make_unique<CDlgFddKf>();
                dlg->m_strKdh = QStringLiteral("R1");
                dlg->OnInitDialog();
                testsupport::AwaitOpeningReads(dlg);
                Type(*dlg, 1263, QStringLiteral("100"));
                Type(*dlg, 1124, QStringLiteral("68"));
                return dlg;
            },
            [](QDialog& dlg) { As<CDlgFddKf>(dlg).OnSettle(); }};
}

struct BillsClockCase {
    const char* name;
    int venueKind;
    ClockReadPosting (*posting)(BillsInstallation&);
};

const BillsClockCase kCases[] = {
    {"DepositTaken", 2, DepositTaken},
    {"DepositReturned", 2, DepositReturned},
    {"OnAccountSettled", 2, OnAccountSettled},
    {"NumberBillResettled", 2, NumberBillResettled},
    {"NumberBillLineEdited", 2, NumberBillLineEdited},
    {"RoomBillResettled", 1, RoomBillResettled},
};

class BillsClockTest : public ::testing::TestWithParam<std::tuple<Engine, NameReadFault, BillsClockCase>> {
protected:
    void SetUp() override
    {
        if (!m_inst.Make(std::get<0>(GetParam()), std::get<2>(GetParam()).venueKind))
            GTEST_SKIP() << "no database for this engine";
    }
    BillsInstallation m_inst;
};

TEST_P(BillsClockTest, AClockThatCannotBeReadPostsNothingAndIsToldOnce)
{
    const ClockReadPosting posting = std::get<2>(GetParam()).posting(m_inst);
    ExpectAClockThatCannotBeReadPostsNothing(m_inst, std::get<1>(GetParam()), posting, kVenueDay);
}

INSTANTIATE_CLOCK_READ_TABLE(BillsClockTest, kCases);

} // namespace
