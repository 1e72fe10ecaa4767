// Points redemption and virtual recharge: whole points redeemed and the
// fraction kept, the grant's cases of what is left of the last grant, the
// totals row never credited, all ticked members or none.

#include "MembersFixture.h"

#include <members/DlgHqjflr.h>
#include <members/DlgMemberXncz.h>
#include <members/DlgMemberczje.h>
#include <members/DlgMemberxnczjl.h>
#include <members/Dlghytkjfhq.h>
#include <members/MemberPostings.h>

#include <platform/ModalRunner.h>

#include <QComboBox>
#include <QDateTimeEdit>
#include <QTreeWidget>

namespace {

using namespace memberstest;

using testsupport::ListRows;

// Drives the points redemption and virtual recharge dialogs on a member database made anew for
// each test, then reads the member and log tables back to see what was posted. Prompts opened on
// the way are answered by handlers in a ModalScript, and message texts are collected by a
// MessageBoxScript, so both must exist before the call that opens a prompt or box. The recharge
// tests also wait for a dialog's reads after opening it and after each query, before they look at
// its list. One test calls the grant's posting directly, without a dialog.
struct RedemptionCase {
    const char* name;
    double points;      // the member's
    const char* typed;  // points to redeem
    QString message;    // empty: redeemed
    // Compared as text with two decimals, so 20 points less 20 is "0.00" and an untouched 19.9 is
    // "19.90".
    const char* after;  // the member's points after
};

void PrintTo(const RedemptionCase& c, std::ostream* out)
{
    *out << c.name;
}

class RedemptionTest : public ::testing::TestWithParam<RedemptionCase> {};

TEST_P(RedemptionTest, WholePointsAreRedeemedAndTheFractionStays)
{
    const RedemptionCase& c = GetParam();
    MemberInstallation inst;
    ASSERT_TRUE(inst.Make(Engine::SQLite));
    inst.SetMember(QStringLiteral("80001"), 1500, c.points, 0);
    platform::MessageBoxScript boxes;
    platform::ModalScript modals;
    // Registered before OnRedeem, which opens this prompt. The handler returns IDOK only if the
    // prompt accepted its input, so a refused entry ends as a cancel and nothing may be posted.
    modals.On<CDlgHqjflr>([&c](CDlgHqjflr& dlg) {
        dlg.findChild<QLineEdit*>(QStringLiteral("1103"))->setText(QString::fromLatin1(c.typed));
        dlg.findChild<QLineEdit*>(QStringLiteral("1016"))->setText(QStringLiteral("换毛巾"));
        dlg.OnOK();
        return dlg.result() == QDialog::Accepted ? IDOK : IDCANCEL;
    });
    CDlghytkjfhq dlg;
    dlg.OnInitDialog();
    Type(Edit(dlg, 1102), QStringLiteral("80001"));
    // The number field locks once the member is loaded, here by typing alone without Enter. The
    // test stops if it is still open, since the redemption needs a loaded member.
    ASSERT_FALSE(Edit(dlg, 1102)->isEnabled());
    dlg.OnRedeem();

    // An accepted redemption must show no box at all; a refused one shows exactly the one
    // expected.
    EXPECT_EQ(boxes.Texts(), c.message.isEmpty() ? std::vector<QString>{} : std::vector<QString>{c.message});
    EXPECT_EQ(inst.Rows(QStringLiteral("select fIntegral from tbl_Member_Manage where strMemberNumber='80001'")),
              QStringList{QString::fromLatin1(c.after)});
    if (c.message.isEmpty()) {
        // The points field and the history show the new state at once.
        EXPECT_EQ(Edit(dlg, 1104)->text(), QString::fromLatin1(c.after));
        ASSERT_EQ(ListRows(dlg.List()).size(), 1);
        // Only the start of the row is compared: name, points and reason. The rest of it is left
        // open.
        EXPECT_TRUE(ListRows(dlg.List()).front().startsWith(QStringLiteral("张三|") + QString::fromLatin1(c.typed)
                                                             + QStringLiteral("|换毛巾|")));
        // The log holds the points redeemed, not the points left, together with the member's id
        // and the operator's name and id.
        EXPECT_EQ(inst.Rows(QStringLiteral("select nMemberID,strMemberNumber,strMemberName,nlqjf,strbz,strdlzh,nUserID "
                                           "from tbl_MemberGrade_jflq")),
                  QStringList{QStringLiteral("1|80001|张三|%1|换毛巾|admin|1").arg(QString::fromLatin1(c.typed))});
    } else {
        EXPECT_EQ(inst.MemberCount(QStringLiteral("select count(*) from tbl_MemberGrade_jflq")), 0);
    }
}

// The fraction is neither redeemed nor rounded: 20.9 less 20 leaves 0.90, and 19.9 doesn't count
// as 20. Zero passes the prompt's range of 0 to 99999999 but gets a message of its own, while -5
// fails the range and 10.5 the limit on decimals.
INSTANTIATE_TEST_SUITE_P(
    Points, RedemptionTest,
    ::testing::Values(RedemptionCase{"EnoughWholePoints", 20.9, "20", QString(), "0.90"},
                      RedemptionCase{"FractionKept", 120.75, "20", QString(), "100.75"},
                      RedemptionCase{"ExactlyAll", 20, "20", QString(), "0.00"},
                      RedemptionCase{"OneTenthShort", 19.9, "20", QStringLiteral("积分不足，不能换取。"), "19.90"},
                      RedemptionCase{"Nothing", 100, "0", QStringLiteral("请录入正确的换取积分"), "100.00"},
                      RedemptionCase{"Negative", 100, "-5", QStringLiteral("请输入一个介于0和99999999之间的数字。"),
                                     "100.00"},
                      RedemptionCase{"AFractionOfAPoint", 100, "10.5", QStringLiteral("小数位数不能超过0位。"),
                                     "100.00"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RedemptionLookupTest, ANumberThatBeginsAnotherIsTypedToItsEnd)
{
    MemberInstallation inst;
    ASSERT_TRUE(inst.Make(Engine::SQLite));
    inst.Run(QStringLiteral("update tbl_Member_Manage set strMemberNumber='12' where strMemberNumber='80001'"), {},
             inst.MemberDb());
    inst.Run(QStringLiteral("update tbl_Member_Manage set strMemberNumber='123' where strMemberNumber='80002'"), {},
             inst.MemberDb());
    CDlghytkjfhq dlg;
    dlg.OnInitDialog();
    // The keys arrive one at a time, so the field holds "12" on the way. That is a full number,
    // but "123" begins with it, so the lookup must wait; loading at "12" would show 张三 here.
    Type(Edit(dlg, 1102), QStringLiteral("123"));
    EXPECT_EQ(Edit(dlg, 1103)->text(), QStringLiteral("李四"));

    // "12" itself loads with Enter.
    CDlghytkjfhq second;
    // A fresh dialog is used because the first one has already loaded a member.
    second.OnInitDialog();
    Type(Edit(second, 1102), QStringLiteral("12"));
    EXPECT_TRUE(Edit(second, 1103)->text().isEmpty());
    QTest::keyClick(Edit(second, 1102), Qt::Key_Return);
    EXPECT_EQ(Edit(second, 1103)->text(), QStringLiteral("张三"));
}

// ---- Virtual recharge ---------------------------------------------------------

struct GrantCase {
    const char* name;
    double remain;
    double rest;       // fxncz before
    const char* amount;
    const char* after; // "balance|virtual"
    // The change in the balance, not the amount typed: 60 granted over a rest of 30 is logged as
    // 30.00.
    const char* logged;
};

void PrintTo(const GrantCase& c, std::ostream* out)
{
    *out << c.name;
}

// Each case runs on each engine, since the posting's SQL has to give the same figures on all of
// them.
class VirtualGrantTest : public ::testing::TestWithParam<std::tuple<Engine, GrantCase>> {};

TEST_P(VirtualGrantTest, TheVirtualValueBecomesTheAmount)
{
    const auto& [engine, c] = GetParam();
    MemberInstallation inst;
    // An engine that can't be set up here skips its cases instead of failing them.
    if (!inst.Make(engine))
        GTEST_SKIP() << "no database for this engine";
    inst.SetMember(QStringLiteral("80001"), c.remain, 120, c.rest);
    platform::MessageBoxScript boxes;
    platform::ModalScript modals;
    modals.On<CDlgMemberczje>([&c](CDlgMemberczje& prompt) {
        // The prompt opens with 60.00 already filled in; the select-all test below relies on this
        // by accepting it unchanged.
        EXPECT_EQ(prompt.findChild<QLineEdit*>(QStringLiteral("1000"))->text(), QStringLiteral("60.00"));
        prompt.findChild<QLineEdit*>(QStringLiteral("1000"))->setText(QString::fromLatin1(c.amount));
        prompt.OnOK();
        return prompt.result() == QDialog::Accepted ? IDOK : IDCANCEL;
    });
    CDlgMemberXncz dlg;
    dlg.OnInitDialog();
    testsupport::AwaitOpeningReads(&dlg);
    dlg.OnQuery();
    testsupport::AwaitOpeningReads(&dlg);
    // 80001 is the first row; the totals row is ticked too and never credited.
    dlg.List()->topLevelItem(0)->setCheckState(0, Qt::Checked);
    // The totals are the last row of the list, whatever the number of members.
    dlg.List()->topLevelItem(dlg.List()->topLevelItemCount() - 1)->setCheckState(0, Qt::Checked);
    dlg.OnVirtualRecharge();
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(inst.Rows(QStringLiteral("select fRemainMoney,fxncz from tbl_Member_Manage where strMemberNumber='80001'")),
              QStringList{QString::fromLatin1(c.after)});
    // Exactly one log row may exist, so a posting for the ticked totals row would show up here.
    EXPECT_EQ(inst.Rows(QStringLiteral("select nMemberID,strMemberName,fxnczje,strdlzh from tbl_member_xnczjl")),
              QStringList{QStringLiteral("1|张三|%1|admin").arg(QString::fromLatin1(c.logged))});
    // 80002 was not ticked.
    EXPECT_EQ(inst.Member(QStringLiteral("80002")), QStringLiteral("620.50|40.00|0.00|0"));
}

// The new balance is the old one less what is left of the last grant, plus the amount: 100 - 30 +
// 60 = 130. A rest below zero counts as 0, so 100 with -20 gives 160 and not 180. An amount of 0
// takes the rest back: 100 - 30 = 70, logged as -30.00.
INSTANTIATE_TEST_SUITE_P(
    Cases, VirtualGrantTest,
    ::testing::Combine(::testing::ValuesIn(testsupport::AllEngines()),
                       ::testing::Values(GrantCase{"RestReplaced", 100, 30, "60", "130.00|60.00", "30.00"},
                                         GrantCase{"NegativeRestCountsAsNothing", 100, -20, "60", "160.00|60.00",
                                                   "60.00"},
                                         GrantCase{"ZeroTakesTheRestBack", 100, 30, "0", "70.00|0.00", "-30.00"})),
    [](const auto& info) {
        return testsupport::EngineName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
    });

TEST(VirtualRechargeTest, ListTotalsSelectAllAndTheLog)
{
    MemberInstallation inst;
    ASSERT_TRUE(inst.Make(Engine::SQLite));
    inst.SetMember(QStringLiteral("80001"), 100, 120, -20);
    inst.SetMember(QStringLiteral("80002"), 50, 40, 30);
    platform::MessageBoxScript boxes;
    CDlgMemberXncz dlg;
    dlg.OnInitDialog();
    testsupport::AwaitOpeningReads(&dlg);
    ASSERT_EQ(dlg.GradeCombo()->itemText(0), QStringLiteral("全部会员"));
    dlg.OnQuery();
    testsupport::AwaitOpeningReads(&dlg);
    // The rest of -20 is listed as 0.00 and adds nothing to the totals, which are 100 + 50 and 0 +
    // 30.
    EXPECT_EQ(ListRows(dlg.List()), (QStringList{"80001|张三|13800000001||120.00|100.00|0.00",
                                                 "80002|李四|13800000002||40.00|50.00|30.00", "汇总|||||150.00|30.00"}));
    // A grade without members lists only the totals.
    inst.Run(QStringLiteral("insert into tbl_MemberGrade_Manage (strMemberGradeName,fChuzhijine,fDiscount,fzheduibili,"
                            "nQbzk) values ('铜卡',0,1,1,0)"),
             {}, inst.MemberDb());
    // Opened after the insert, so that its grade list includes the new grade.
    CDlgMemberXncz byGrade;
    byGrade.OnInitDialog();
    testsupport::AwaitOpeningReads(&byGrade);
    // Entry 0 is 全部会员 and the two grades of the sample venue follow, which puts the new one at 3.
    byGrade.GradeCombo()->setCurrentIndex(3);
    byGrade.OnQuery();
    testsupport::AwaitOpeningReads(&byGrade);
    EXPECT_EQ(ListRows(byGrade.List()), QStringList{"汇总|||||0.00|0.00"});

    // 全选 then a grant: every member once, nothing for the totals row.
    platform::ModalScript modals;
    modals.On<CDlgMemberczje>([](CDlgMemberczje& prompt) {
        prompt.OnOK();
        return IDOK;
    });
    dlg.OnSelectAll();
    // The list has three rows with the totals, but only the two members count as ticked.
    EXPECT_EQ(dlg.TickedMembers().size(), 2u);
    dlg.OnVirtualRecharge();
    // With the default 60.00, 80001 gets 100 - 0 + 60 = 160 and 80002 gets 50 - 30 + 60 = 80.
    EXPECT_EQ(inst.Rows(QStringLiteral("select fRemainMoney,fxncz from tbl_Member_Manage order by nMemberID")),
              (QStringList{"160.00|60.00", "80.00|60.00"}));
    // The list keeps what it showed until the next query.
    EXPECT_EQ(dlg.List()->topLevelItem(0)->text(5), QStringLiteral("100.00"));

    // Cancelling the amount changes nothing.
    platform::ModalScript cancel;
    // The newer script has no handler for the prompt, which therefore ends as cancelled. The log
    // must still hold just the two rows of the grant before.
    dlg.OnVirtualRecharge();
    EXPECT_EQ(inst.MemberCount(QStringLiteral("select count(*) from tbl_member_xnczjl")), 2);

    CDlgMemberxnczjl log;
    // Both ends of the range are the same moment, the fixed server time at which the grants were
    // logged, and their rows must still be found.
    log.findChild<QDateTimeEdit*>(QStringLiteral("1125"))->setDateTime(inst.Desk().now);
    log.findChild<QDateTimeEdit*>(QStringLiteral("1126"))->setDateTime(inst.Desk().now);
    log.OnQuery();
    testsupport::AwaitOpeningReads(&log);
    const QString time = platform::FormatDateTime(inst.Desk().now);
    // The log's total adds the changes in balance, 60 + 30 = 90, not the 120 granted.
    EXPECT_EQ(ListRows(log.List()), (QStringList{QStringLiteral("张三|60.00|admin|") + time,
                                                 QStringLiteral("李四|30.00|admin|") + time, "汇总|90.00||"}));
}

TEST(VirtualRechargeTest, AGrantThatWouldTakeABalanceBelowZeroCreditsNobody)
{
    MemberInstallation inst;
    ASSERT_TRUE(inst.Make(Engine::SQLite));
    inst.SetMember(QStringLiteral("80001"), 100, 120, 0);
    // 80002 has spent its stored value but kept the rest of the last grant.
    inst.SetMember(QStringLiteral("80002"), 10, 40, 30);
    members::VirtualGrantInput input;
    // These are the nMemberID values of 80001 and 80002, not their card numbers.
    input.memberIds = {1, 2};
    input.amount = 0;
    input.desk = inst.Desk();
    // For 80002 the grant would give 10 - 30 + 0 = -20, which refuses the whole call, although
    // 80001 alone would pass with 100 - 0 + 0.
    const members::MemberResult result = members::GrantVirtualValue(*inst.Db(), *inst.MemberDb(), input);
    EXPECT_EQ(result.outcome, members::MemberOutcome::InsufficientBalance);
    EXPECT_EQ(members::MemberOutcomeText(result), QStringLiteral("储值金额不足：80002"));
    EXPECT_EQ(inst.Rows(QStringLiteral("select fRemainMoney,fxncz from tbl_Member_Manage order by nMemberID")),
              (QStringList{"100.00|0.00", "10.00|30.00"}));
    // The balance of 80001 would be 100.00 either way, so it is the empty log that shows nothing
    // was posted for that member.
    EXPECT_EQ(inst.MemberCount(QStringLiteral("select count(*) from tbl_member_xnczjl")), 0);
}

TEST(VirtualRechargeTest, NegativeAmountsAreRefusedByThePrompt)
{
    MemberInstallation inst;
    ASSERT_TRUE(inst.Make(Engine::SQLite));
    platform::MessageBoxScript boxes;
    CDlgMemberczje prompt;
    prompt.findChild<QLineEdit*>(QStringLiteral("1000"))->setText(QStringLiteral("-10"));
    prompt.OnOK();
    // The refused prompt doesn't end as accepted, so a caller has no amount to grant. Zero itself
    // is within the range, as taking back a rest needs it.
    EXPECT_NE(prompt.result(), QDialog::Accepted);
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{QStringLiteral("请输入一个介于0和99999999.99之间的数字。")});
}

} // namespace
