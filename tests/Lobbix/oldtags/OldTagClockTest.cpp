// The hand-tag postings of the earlier model read the server's clock
// before they write anything: when that read fails (a lost session on
// either engine, the connection reset on PostgreSQL) nothing is posted,
// one box tells it truly, and no date before the venue's day is kept
// anywhere; the next press posts at the server's time.

#include <TestSupport.h>
#include "OldTagsFixture.h"

#include <oldtags/DlgCzgzjz.h>
#include <oldtags/DlgGkjzRep.h>
#include <oldtags/DlgGukejiezhang.h>
#include <oldtags/DlgLbdj.h>
#include <oldtags/DlgXylbdj.h>

#include <QLineEdit>

#include <tuple>

namespace {

using namespace oldtagstest;

// The day the venue's rows begin: every date kept is on it or later.
const QDate kVenueDay(2026, 4, 1);

QLineEdit* Edit(QDialog& dlg, int id)
{
    return dlg.findChild<QLineEdit*>(QString::number(id));
}

// 冲值挂账结账 of a recharge of 100.00 put on account, all in cash.
ClockReadPosting OnAccountRecharge(OldTagsInstallation& inst)
{
    inst.Run(QStringLiteral("insert into tbl_System_User (nUserID, strLoginName) values (1, '前台一')"));
    inst.Run(QStringLiteral("insert into tbl_Member_Manage (strMemberNumber, strMemberName, fRemainMoney, fIntegral, "
                            "iMemberGradeID) values ('G001', '张三', 0, 0, 0)"),
             {}, inst.MemberDb());
    inst.Run(QStringLiteral("insert into tbl_Member_Consume_Record (nMemberID, strMemberNumber, strMemberName, strcz, "
                            "fChangeMoney, fRemainMoney, dtConsumeTime, nUserID, strdlzh, strdm, bguazhang, fxianjin, "
                            "fxinyongka) select nMemberID, '', '', '冲值', 100, 0, '2026-04-30 20:15:00', 0, '', '', 1, "
                            "0, 0 from tbl_Member_Manage"),
             {}, inst.MemberDb());
    const int record = inst.Count(QStringLiteral("select max(nMCR_RecordID) from tbl_Member_Consume_Record"), {},
                                  inst.MemberDb());
    return {ClockOf::Main,
            [record] {
                auto dlg = std::make_unique<CDlgCzgzjz>();
                dlg->m_nRecordId = record;
                dlg->OnInitDialog();
                testsupport::AwaitOpeningReads(*dlg);
                return dlg;
            },
            [](QDialog& dlg) { As<CDlgCzgzjz>(dlg).OnOK(); }};
}

// 顾客结账 of tag A01's bill, its amount to settle paid in cash (the bath
// fees run by the server's clock, which PostgreSQL's is).
ClockReadPosting TagCheckout(OldTagsInstallation& inst)
{
    const QDateTime opened(QDate(2026, 5, 1), QTime(10, 0));
    const int ticket = inst.Ticket(QStringLiteral("普通浴资"), 25);
    const int tag = inst.Tag(QStringLiteral("A01"), 1, QStringLiteral("k1"));
    inst.Bill(QStringLiteral("k1"), QStringLiteral("王先生"));
    inst.Stay(QStringLiteral("k1"), tag, ticket, opened);
    inst.Line(QStringLiteral("l1"), QStringLiteral("k1"), tag, QStringLiteral("V1"), 10, 2, opened, 15);
    return {ClockOf::Main,
            [] {
                auto dlg = std::make_unique<CDlgGukejiezhang>();
                dlg->OnInitDialog();
                testsupport::AwaitOpeningReads(*dlg);
                Edit(*dlg, 1033)->setText(QStringLiteral("A01"));
                testsupport::AwaitOpeningReads(*dlg);
                Edit(*dlg, 1140)->setText(Edit(*dlg, 1059)->text());
                return dlg;
            },
            [](QDialog& dlg) { As<CDlgGukejiezhang>(dlg).OnCheckout(); }};
}

// 牌号登记 of the free tag A01.
ClockReadPosting TagRegistration(OldTagsInstallation& inst)
{
    inst.Ticket(QStringLiteral("普通浴资"), 28);
    inst.Tag(QStringLiteral("A01"));
    return {ClockOf::Main,
            [] {
                auto dlg = std::make_unique<CDlgLbdj>();
                dlg->OnInitDialog();
                testsupport::AwaitOpeningReads(dlg);
                Edit(*dlg, 1032)->setText(QStringLiteral("A01"));
                dlg->OnAdd();
                return dlg;
            },
            [](QDialog& dlg) { As<CDlgLbdj>(dlg).OnOK(); }};
}

// 协议登记 of the sample's number 001 at the all-day price.
ClockReadPosting AgreementCheckIn(OldTagsInstallation& inst)
{
    inst.App().m_nVenueKind = 2;
    return {ClockOf::Member,
            [] {
                auto dlg = std::make_unique<CDlgXylbdj>();
                Edit(*dlg, 1149)->setText(QStringLiteral("001"));
                dlg->OnAdd();
                return dlg;
            },
            [](QDialog& dlg) { As<CDlgXylbdj>(dlg).OnSave(); }};
}

// 结账修改 of bill b1, settled in cash, settled in cash again.
ClockReadPosting SettlementChange(OldTagsInstallation& inst)
{
    inst.Bill(QStringLiteral("b1"), QStringLiteral("王"), 1, 1, 57);
    inst.Run(QStringLiteral("update tbl_Guest_KaiDan_Record set fXJ=57, fmenpiao=25"));
    inst.Run(QStringLiteral("insert into tbl_jiezhangxuhaobiao (strKaiDanID, DatePrint, nPrintXuhao) values "
                            "('b1', '2026-05-01 08:00:00', 7)"));
    return {ClockOf::Main,
            [] {
                auto dlg = std::make_unique<CDlgGkjzRep>();
                dlg->m_strBillId = QStringLiteral("b1");
                dlg->OnInitDialog();
                testsupport::AwaitOpeningReads(*dlg);
                return dlg;
            },
            [](QDialog& dlg) { As<CDlgGkjzRep>(dlg).OnOK(); }};
}

struct OldTagClockCase {
    const char* name;
    ClockReadPosting (*posting)(OldTagsInstallation&);
};

const OldTagClockCase kCases[] = {
    {"OnAccountRecharge", OnAccountRecharge}, {"TagCheckout", TagCheckout},
    {"TagRegistration", TagRegistration},     {"AgreementCheckIn", AgreementCheckIn},
    {"SettlementChange", SettlementChange},
};

class OldTagClockTest : public ::testing::TestWithParam<std::tuple<Engine, NameReadFault, OldTagClockCase>> {
protected:
    void SetUp() override
    {
        if (!m_inst.Make(std::get<0>(GetParam())))
            GTEST_SKIP() << "no database for this engine";
        m_inst.UseReceiptFile();
    }
    OldTagsInstallation m_inst;
};

TEST_P(OldTagClockTest, AClockThatCannotBeReadPostsNothingAndIsToldOnce)
{
    const ClockReadPosting posting = std::get<2>(GetParam()).posting(m_inst);
    ExpectAClockThatCannotBeReadPostsNothing(m_inst, std::get<1>(GetParam()), posting, kVenueDay);
}

INSTANTIATE_CLOCK_READ_TABLE(OldTagClockTest, kCases);

} // namespace
