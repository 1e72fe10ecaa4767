// Member recharges put on account: the list (newest first, members gone
// shown without a name), the settlement in cash and by credit card that
// writes the takings in the main database and settles the record in the
// member database, its refusals that write nothing (its operator read
// before it, the server's clock read before it), two workstations settling
// one record, a program stopped between the two commits, the receipt and
// a printer that did not take it, the dialogs and the frame commands that
// open them.

#include <TestSupport.h>
#include "OldTagsFixture.h"

#include <app/MainFrm.h>
#include <oldtags/DlgChaoshikeren.h>
#include <oldtags/DlgCzgzjz.h>
#include <oldtags/DlgHuiyuanguazhangdan.h>
#include <oldtags/OnAccountRecharge.h>

#include <platform/AmountParser.h>
#include <platform/DialogControls.h>
#include <platform/DateTime.h>
#include <platform/MessageBox.h>
#include <platform/ModalRunner.h>
#include <platform/Money.h>

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

namespace {

using namespace oldtagstest;
using oldtags::RechargeSettlementOutcome;

// The recharge and the settlement lie on different days because both end up in dtConsumeTime: a
// settlement replaces the first time with the second, and the record strings below tell them
// apart.
const QDateTime kRecharged(QDate(2026, 4, 30), QTime(20, 15));
const QDateTime kSettled(QDate(2026, 5, 1), QTime(14, 30));

// The on-account rows of the earlier model, in the member database.
class OnAccountInstallation : public OldTagsInstallation {
public:
    // The key is looked up by member number in the member database, so a test has to give each
    // member a number of its own.
    int AddMember(const QString& number, const QString& name)
    {
        Run(QStringLiteral("insert into tbl_Member_Manage (strMemberNumber, strMemberName, fRemainMoney, fIntegral, "
                           "iMemberGradeID) values (?, ?, 0, 0, 0)"),
            {number, name}, MemberDb());
        return Count(QStringLiteral("select nMemberID from tbl_Member_Manage where strMemberNumber=?"), {number},
                     MemberDb());
    }
    // The default is a record still on account (bguazhang 1). Its own number and name columns stay
    // empty, so a name shown in a list or on a receipt can only come from the member's row.
    int AddRecord(int memberId, double amount, const QDateTime& time = kRecharged, int onAccount = 1)
    {
        // User 0 and zero parts are written on purpose: a settlement by account 1 then shows in
        // every one of these columns.
        Run(QStringLiteral("insert into tbl_Member_Consume_Record (nMemberID, strMemberNumber, strMemberName, strcz, "
                           "fChangeMoney, fRemainMoney, dtConsumeTime, nUserID, strdlzh, strdm, bguazhang, fxianjin, "
                           "fxinyongka) values (?, '', '', '冲值', ?, 0, ?, 0, '', '', ?, 0, 0)"),
            {memberId, amount, time, onAccount}, MemberDb());
        return Count(QStringLiteral("select max(nMCR_RecordID) from tbl_Member_Consume_Record"), {}, MemberDb());
    }
    // The old row is deleted first, so a test can call this again to restore an account it removed
    // or blanked, without ending up with two rows for it.
    void AddLogin(int userId, const QString& login)
    {
        Run(QStringLiteral("delete from tbl_System_User where nUserID=?"), {userId});
        Run(QStringLiteral("insert into tbl_System_User (nUserID, strLoginName) values (?, ?)"), {userId, login});
    }
    // "bguazhang|dtConsumeTime|nUserID|fxianjin|fxinyongka" of the record.
    QString Record(int recordId)
    {
        return Rows(QStringLiteral("select bguazhang, dtConsumeTime, nUserID, fxianjin, fxinyongka from "
                                   "tbl_Member_Consume_Record where nMCR_RecordID=?"),
                    {recordId}, MemberDb())
            .join(u';');
    }
    // Every takings row.
    QStringList Takings()
    {
        // The column order is relied on elsewhere: counted from 0, the cash (fxj) is field 5 and
        // the credit (fxyk) field 7. A column added before them shifts the fields the workstation
        // test picks out.
        return Rows(QStringLiteral("select nUserID, Timesksj, fjiesuanjine, fxiaofeijine, nEmployeeID, fxj, fdjq, fxyk, "
                                   "strsjdh, fhyk, strhuiyuankakao from tbl_Charge_UserSkjl order by nSkjlID"));
    }
    // Counts the rows in the main database that carry this record's token. One row means that the
    // settlement was committed there, even if the member database does not show it yet.
    int Decisions(int recordId)
    {
        return Count(QStringLiteral("select count(*) from tbl_jz_Posting where strPostingToken=?"),
                     {oldtags::OnAccountSettlementToken(recordId)});
    }
    // Not a mere read: listing also completes a record whose decision is committed but which is
    // still marked open. A test that wants to see such a record untouched has to read Record
    // before calling this.
    std::vector<int> OpenIds()
    {
        std::vector<int> ids;
        for (const oldtags::OnAccountRechargeRow& row : oldtags::OpenOnAccountRecharges(*Db(), *MemberDb()))
            ids.push_back(row.recordId);
        return ids;
    }
};

// The time is fixed, so tests can compare whole rows as text. Account 1 is the one the fixtures
// name through AddLogin; any other needs a login row of its own first.
oldtags::RechargeSettlementInput Input(int recordId, double cash, double credit, int account = 1)
{
    oldtags::RechargeSettlementInput input;
    input.recordId = recordId;
    input.cash = cash;
    input.credit = credit;
    input.account = account;
    input.now = kSettled;
    return input;
}

// Exactly what AddRecord leaves with its defaults: on account, the recharge time, user 0 and no
// parts. Comparing against it shows that a refusal changed none of these five columns.
const QString kOpen = QStringLiteral("1|2026-04-30 20:15:00|0|0.00|0.00");
// The same five columns after settling: flag cleared, time moved to the settlement, user 1, then
// cash and credit.
const QString kSettledSixtyForty = QStringLiteral("0|2026-05-01 14:30:00|1|60.00|40.00");
// The takings row of the same settlement. Only user, time, cash and credit carry values; the
// settled and consumed amounts stay 0.00, so the recharge is not booked as consumption.
const QString kTakingsSixtyForty = QStringLiteral("1|2026-05-01 14:30:00|0.00|0.00|0|60.00|0.00|40.00||0.00|");

// Runs each test once per engine, starting from one member, G001, with one open record of 100.00.
class OnAccountRechargeTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        // An engine without a database skips its tests instead of failing them. The skip leaves
        // SetUp at once, so no row is written to an installation that was not made.
        if (!m_inst.Make(GetParam()))
            GTEST_SKIP() << "no database for this engine";
        // Who settles, as the earlier tables name him.
        m_inst.AddLogin(1, QStringLiteral("前台一"));
        m_member = m_inst.AddMember(QStringLiteral("G001"), QStringLiteral("张三"));
        m_record = m_inst.AddRecord(m_member, 100);
    }
    oldtags::RechargeSettlementResult Settle(const oldtags::RechargeSettlementInput& input)
    {
        return oldtags::SettleOnAccountRecharge(*m_inst.Db(), *m_inst.MemberDb(), input);
    }

    OnAccountInstallation m_inst;
    int m_member = 0;
    int m_record = 0;
};

TEST_P(OnAccountRechargeTest, SixtyCashAndFortyCreditSettleBothDatabases)
{
    // Makes sure the record is open to begin with; otherwise the empty list at the end would prove
    // nothing.
    ASSERT_EQ(m_inst.OpenIds(), std::vector<int>{m_record});
    const oldtags::RechargeSettlementResult result = Settle(Input(m_record, 60, 40));
    ASSERT_EQ(result.outcome, RechargeSettlementOutcome::Done) << result.message.toStdString();
    EXPECT_FALSE(result.recordPending);
    EXPECT_DOUBLE_EQ(result.amount, 100);
    EXPECT_EQ(m_inst.Takings(), QStringList{kTakingsSixtyForty});
    EXPECT_EQ(m_inst.Record(m_record), kSettledSixtyForty);
    EXPECT_EQ(m_inst.Decisions(m_record), 1);
    EXPECT_TRUE(m_inst.OpenIds().empty());

    // Settled once: another settlement of it is refused and writes nothing.
    const oldtags::RechargeSettlementResult again = Settle(Input(m_record, 100, 0));
    // The second call splits 100 into 100 and 0, which would balance, so the refusal comes from
    // the record's state and not from its parts. A different split also means that an overwrite
    // would show in the rows compared below.
    EXPECT_EQ(again.outcome, RechargeSettlementOutcome::SettledElsewhere);
    EXPECT_EQ(oldtags::RechargeSettlementText(again), QStringLiteral("该账单已经结帐"));
    EXPECT_EQ(m_inst.Takings(), QStringList{kTakingsSixtyForty});
    EXPECT_EQ(m_inst.Record(m_record), kSettledSixtyForty);
}

struct PartsCase {
    const char* name;
    // The amount is what the record holds; cash and credit are what the desk enters against it.
    double amount, cash, credit;
    RechargeSettlementOutcome outcome;
};

// GoogleTest finds this by its name and prints the case's name in messages; without it the struct
// would be shown as raw bytes.
void PrintTo(const PartsCase& c, std::ostream* out)
{
    *out << c.name;
}

// Every ordered comparison with NaN is false, so a plain check for a negative or too large part
// would let it through. That is why it has a case of its own.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The parts must make the amount to the cent; refused parts write nothing.
const PartsCase kPartsCases[] = {
    {"allCash", 100, 100, 0, RechargeSettlementOutcome::Done},
    {"allCredit", 100, 0, 100, RechargeSettlementOutcome::Done},
    // 0.1 + 0.2 is not 0.3 in floats, but is in cents.
    {"centsNotFloats", 0.3, 0.1, 0.2, RechargeSettlementOutcome::Done},
    {"shortByTen", 100, 60, 30, RechargeSettlementOutcome::Unbalanced},
    {"overByOneCent", 100, 60, 40.01, RechargeSettlementOutcome::Unbalanced},
    {"negativeCashMakingTheSum", 100, -10, 110, RechargeSettlementOutcome::InvalidAmount},
    {"negativeCredit", 100, 120, -20, RechargeSettlementOutcome::InvalidAmount},
    {"notANumber", 100, kNaN, 100, RechargeSettlementOutcome::InvalidAmount},
    {"infinite", 100, std::numeric_limits<double>::infinity(), 0, RechargeSettlementOutcome::InvalidAmount},
    {"beyondAnyPayment", 1e12, 1e12, 0, RechargeSettlementOutcome::InvalidAmount},
};

// The parameter here is a split and not an engine, so the installation is made in the test body,
// on SQLite alone.
class OnAccountPartsTest : public ::testing::TestWithParam<PartsCase> {};

TEST_P(OnAccountPartsTest, PartsMustMakeTheAmount)
{
    // Several cases balance on purpose, so that only the check on the single part can refuse them:
    // -10 + 110 and 120 - 20 both make 100, and 1e12 equals its record's amount. In contrast 60 +
    // 30 and 60 + 40.01 have valid parts and fail on the sum.
    const PartsCase& c = GetParam();
    OnAccountInstallation inst;
    ASSERT_TRUE(inst.Make(Engine::SQLite));
    inst.AddLogin(1, QStringLiteral("前台一"));
    const int record = inst.AddRecord(inst.AddMember(QStringLiteral("G001"), QStringLiteral("张三")), c.amount);
    const oldtags::RechargeSettlementResult result =
        oldtags::SettleOnAccountRecharge(*inst.Db(), *inst.MemberDb(), Input(record, c.cash, c.credit));
    EXPECT_EQ(result.outcome, c.outcome);
    // Accepted splits differ from case to case, so only the cleared flag and the single takings
    // row are checked, and the refusal checks below are left out.
    if (c.outcome == RechargeSettlementOutcome::Done) {
        EXPECT_EQ(inst.Count(QStringLiteral("select bguazhang from tbl_Member_Consume_Record where nMCR_RecordID=?"),
                             {record}, inst.MemberDb()),
                  0);
        EXPECT_EQ(inst.Takings().size(), 1);
        return;
    }
    // Unbalanced and InvalidAmount are different outcomes but give the operator the same text.
    EXPECT_EQ(oldtags::RechargeSettlementText(result), QStringLiteral("请填写冲值明细"));
    EXPECT_EQ(inst.Count(QStringLiteral("select bguazhang from tbl_Member_Consume_Record where nMCR_RecordID=?"),
                         {record}, inst.MemberDb()),
              1);
    EXPECT_TRUE(inst.Takings().empty());
    // No decision may be left behind either: the next list would take one as a committed
    // settlement and close the record.
    EXPECT_EQ(inst.Decisions(record), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, OnAccountPartsTest, ::testing::ValuesIn(kPartsCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(OnAccountRechargeTest, ARecordGoneOrSettledBeforehandIsRefused)
{
    // The test adds only one record, so an id 1000 higher belongs to none.
    EXPECT_EQ(Settle(Input(m_record + 1000, 100, 0)).outcome, RechargeSettlementOutcome::Vanished);
    // The flag is cleared by hand, with no takings and no decision in the main database. The
    // refusal that follows must therefore come from the record itself and not from an earlier
    // posting.
    m_inst.Run(QStringLiteral("update tbl_Member_Consume_Record set bguazhang=0 where nMCR_RecordID=?"), {m_record},
               m_inst.MemberDb());
    EXPECT_EQ(Settle(Input(m_record, 100, 0)).outcome, RechargeSettlementOutcome::SettledElsewhere);
    EXPECT_TRUE(m_inst.Takings().empty());
}

TEST_P(OnAccountRechargeTest, TwoWorkstationsSettlingOneRecordTakeItOnce)
{
    // Starts as Failed, so a thread that returns early because a database did not open is not
    // mistaken for a winner.
    std::vector<RechargeSettlementOutcome> outcomes(2, RechargeSettlementOutcome::Failed);
    std::vector<std::thread> workstations;
    for (int i = 0; i < 2; ++i)
        workstations.emplace_back([&, i] {
            // Each thread opens its own pair of connections, as two desks would; sharing the
            // fixture's would not put two sessions against each other.
            CADODatabase main;
            CADODatabase member;
            if (!main.Open(m_inst.MainConnectionString()) || !member.Open(m_inst.MemberConnectionString()))
                return;
            // Each desk splits it its own way, so the winner's values show.
            outcomes[size_t(i)] =
                oldtags::SettleOnAccountRecharge(main, member, Input(m_record, i == 0 ? 60 : 70, i == 0 ? 40 : 30, 1))
                    .outcome;
        });
    // Both threads are joined before the outcomes are read. Each wrote only its own element, so
    // the vector needs no lock.
    for (std::thread& workstation : workstations)
        workstation.join();
    // Index of the desk that settled, or 2 if neither did.
    const size_t winner =
        outcomes[0] == RechargeSettlementOutcome::Done ? 0 : (outcomes[1] == RechargeSettlementOutcome::Done ? 1 : 2);
    // Has to stop the test here: with 2, the index 1 - winner below would wrap around, as it is
    // unsigned.
    ASSERT_LT(winner, 2u);
    // The loser must learn that the record is settled. A plain Failed would leave its operator
    // thinking he should try again.
    EXPECT_EQ(outcomes[1 - winner], RechargeSettlementOutcome::SettledElsewhere);
    const QStringList takings = m_inst.Takings();
    ASSERT_EQ(takings.size(), 1);
    EXPECT_EQ(m_inst.Decisions(m_record), 1);
    const QString cash = winner == 0 ? QStringLiteral("60.00") : QStringLiteral("70.00");
    // Field 5 of the takings and field 3 of the record are both the cash. Both must be the
    // winner's, 60.00 or 70.00, so the two databases cannot hold different desks' splits.
    EXPECT_EQ(takings.front().section(u'|', 5, 5), cash);
    EXPECT_EQ(m_inst.Record(m_record).section(u'|', 3, 3), cash);
    EXPECT_EQ(m_inst.Record(m_record).section(u'|', 0, 0), QStringLiteral("0"));
}

TEST_P(OnAccountRechargeTest, AStopBetweenTheCommitsIsCompletedByTheNextList)
{
    // Commit 1 is the main database's (takings and decision), commit 2 marks
    // the record; a failure there stands for a program stopped in between.
    tablor::testing::FailCommit(2);
    const oldtags::RechargeSettlementResult result = Settle(Input(m_record, 60, 40));
    // Cleared before the list runs, as the list has a commit of its own to make when it completes
    // the record.
    tablor::testing::ClearFaults();
    // The outcome is Done although the second commit failed: the takings stand, so the desk must
    // not be told to settle again. recordPending alone tells that the member database lags behind.
    ASSERT_EQ(result.outcome, RechargeSettlementOutcome::Done) << result.message.toStdString();
    EXPECT_TRUE(result.recordPending);
    EXPECT_EQ(m_inst.Takings(), QStringList{kTakingsSixtyForty});
    EXPECT_EQ(m_inst.Record(m_record), kOpen);

    // The next list finishes it from the decision and no longer shows it.
    EXPECT_TRUE(m_inst.OpenIds().empty());
    // The list was given neither split, operator nor settlement time, yet the record ends up as
    // after an undisturbed settlement: the decision has to carry all of them.
    EXPECT_EQ(m_inst.Record(m_record), kSettledSixtyForty);
    // Completing the record adds no second takings row; that row was already part of the first
    // commit.
    EXPECT_EQ(m_inst.Takings(), QStringList{kTakingsSixtyForty});
}

TEST_P(OnAccountRechargeTest, AFailedMainCommitWritesNothingAndCanBeRetried)
{
    // The first commit holds takings and decision together, so its failure must leave neither.
    tablor::testing::FailCommit(1);
    const oldtags::RechargeSettlementResult broken = Settle(Input(m_record, 60, 40));
    tablor::testing::ClearFaults();
    EXPECT_EQ(broken.outcome, RechargeSettlementOutcome::Failed);
    EXPECT_FALSE(broken.message.isEmpty());
    EXPECT_TRUE(m_inst.Takings().empty());
    EXPECT_EQ(m_inst.Decisions(m_record), 0);
    EXPECT_EQ(m_inst.Record(m_record), kOpen);
    // Listing completes only records with a decision. This one has none, so it stays on the list
    // and open.
    EXPECT_EQ(m_inst.OpenIds(), std::vector<int>{m_record});

    // The same input goes through on the second try, which shows that the failed one left no
    // posting under the record's token to block it.
    ASSERT_EQ(Settle(Input(m_record, 60, 40)).outcome, RechargeSettlementOutcome::Done);
    EXPECT_EQ(m_inst.Takings(), QStringList{kTakingsSixtyForty});
    EXPECT_EQ(m_inst.Record(m_record), kSettledSixtyForty);
}

TEST_P(OnAccountRechargeTest, TheListShowsTheNewestRecordFirstAndMembersGoneWithoutName)
{
    const int gone = m_inst.AddMember(QStringLiteral("G002"), QStringLiteral("李四"));
    const int second = m_inst.AddRecord(gone, 35.5, kRecharged.addSecs(60));
    // The latest time of all, 20:17, but already settled: the flag keeps it off the list, whatever
    // its time.
    m_inst.AddRecord(m_member, 20, kRecharged.addSecs(120), 0); // settled long ago
    // Added last but recharged first, at 19:15. It is still expected on top, so "newest" means the
    // highest record id and not the latest time: the expected times run 19:15, 20:16, 20:15.
    const int third = m_inst.AddRecord(m_member, 8.8, kRecharged.addSecs(-3600));
    // Only the member is deleted. The record stays open with its amount, and its row must appear
    // with an empty name instead of dropping out.
    m_inst.Run(QStringLiteral("delete from tbl_Member_Manage where nMemberID=?"), {gone}, m_inst.MemberDb());

    QStringList shown;
    for (const oldtags::OnAccountRechargeRow& row : oldtags::OpenOnAccountRecharges(*m_inst.Db(), *m_inst.MemberDb()))
        shown << QStringLiteral("%1|%2|%3|%4")
                     .arg(row.recordId)
                     .arg(platform::FormatDateTime(row.time), row.memberName, money::Format(row.amount));
    EXPECT_EQ(shown, (QStringList{QStringLiteral("%1|2026-04-30 19:15:00|张三|8.80").arg(third),
                                  QStringLiteral("%1|2026-04-30 20:16:00||35.50").arg(second),
                                  QStringLiteral("%1|2026-04-30 20:15:00|张三|100.00").arg(m_record)}));
}

TEST_P(OnAccountRechargeTest, ReceiptNamesTheMemberWhileTheRecordAndMemberExist)
{
    m_inst.AddLogin(1, QStringLiteral("前台一"));
    // The lines that do not depend on the member. They stay the same in all three checks, even
    // with the record deleted, so they have to come from the input and the settlement's result and
    // not from the member database.
    const QStringList tail{QStringLiteral("现金冲值:60.00"),
                           QStringLiteral("信用卡冲值:40.00"),
                           QStringLiteral("冲值金额:100.00"),
                           QString(39, QLatin1Char('-')),
                           QStringLiteral("请当面核对金额"),
                           QStringLiteral("客人签署 GUEST'S SIGNATURE："),
                           QString(33, QLatin1Char('-')),
                           QStringLiteral("操作员：前台一"),
                           QStringLiteral("打印时间:2026-05-01 14:30:00")};
    const oldtags::RechargeSettlementInput input = Input(m_record, 60, 40);
    const oldtags::RechargeSettlementResult settled = Settle(input);
    ASSERT_EQ(settled.outcome, RechargeSettlementOutcome::Done);
    EXPECT_EQ(settled.operatorName, QStringLiteral("前台一"));
    // Reads the member database anew on each call, so the deletions between the checks take
    // effect.
    auto lines = [&] {
        return oldtags::OnAccountRechargeReceiptLines(oldtags::ReadOnAccountReceipt(*m_inst.MemberDb(), input, settled));
    };
    const QString title = QStringLiteral("会员卡冲值挂账结账条");

    EXPECT_EQ(lines(), (QStringList{title, QStringLiteral("会员号:G001"), QStringLiteral("姓名:张三")} + tail));
    m_inst.Run(QStringLiteral("delete from tbl_Member_Manage where nMemberID=?"), {m_member}, m_inst.MemberDb());
    // With the member gone but the record still there, both labels are printed with nothing after
    // them.
    EXPECT_EQ(lines(), (QStringList{title, QStringLiteral("会员号:"), QStringLiteral("姓名:")} + tail));
    m_inst.Run(QStringLiteral("delete from tbl_Member_Consume_Record where nMCR_RecordID=?"), {m_record},
               m_inst.MemberDb());
    // With the record gone as well, there is no way to the member, and the two lines are left out
    // altogether.
    EXPECT_EQ(lines(), (QStringList{title} + tail));
}

// Who settles is read before anything is written, as the receipt names
// him: an account the earlier tables no longer name (removed, or left
// without a name) and a read of it that fails each refuse the settlement,
// told truly, with nothing written in either database.
TEST_P(OnAccountRechargeTest, AnOperatorWhoCannotBeNamedSettlesNothing)
{
    struct OperatorCase {
        const char* name;
        const char* change; // what happens to account 1's row first
        // Makes the lookup of the login name itself fail, with the row left as it is.
        bool readLost;
        QString told;
    };
    // A name of one space counts as no name and gets the text of a removed account. A lost
    // connection must not be reported that way, as the account may well exist.
    const OperatorCase cases[] = {
        {"Removed", "delete from tbl_System_User where nUserID=1", false, CGlobal::OperatorGoneText()},
        {"Nameless", "update tbl_System_User set strLoginName=' ' where nUserID=1", false, CGlobal::OperatorGoneText()},
        {"ReadLost", nullptr, true, tablor::ConnectionLostText()},
    };
    for (const OperatorCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Restores the account that the previous case deleted or blanked, so each case starts from
        // a valid one.
        m_inst.AddLogin(1, QStringLiteral("前台一"));
        if (c.change)
            m_inst.Run(QString::fromLatin1(c.change));
        oldtags::RechargeSettlementResult result;
        {
            // Does its work only in the ReadLost case. The inner block ends it before the checks,
            // so their own queries run undisturbed.
            testsupport::FailFirstStatement lost(QStringLiteral("select strLoginName from tbl_System_User"), c.readLost);
            result = Settle(Input(m_record, 60, 40));
            // Shows that the injected failure was really hit. Without this, a settlement that no
            // longer read the name could fail for another reason and go unnoticed.
            EXPECT_EQ(lost.Failed(), c.readLost);
        }
        EXPECT_EQ(result.outcome, RechargeSettlementOutcome::Failed);
        EXPECT_EQ(oldtags::RechargeSettlementText(result), c.told);
        EXPECT_TRUE(m_inst.Takings().empty());
        EXPECT_EQ(m_inst.Decisions(m_record), 0);
        EXPECT_EQ(m_inst.Record(m_record), kOpen);
    }
    // After three refusals the same record still settles, and the single takings row is this
    // settlement's.
    m_inst.AddLogin(1, QStringLiteral("前台一"));
    ASSERT_EQ(Settle(Input(m_record, 60, 40)).outcome, RechargeSettlementOutcome::Done);
    EXPECT_EQ(m_inst.Takings(), QStringList{kTakingsSixtyForty});
}

// The desk's own account gone (its tbl_system_zhm row), whatever name the
// earlier tables still give it: refused as every posting is, with nothing
// written in either database.
TEST_P(OnAccountRechargeTest, TheDesksAccountGoneSettlesNothing)
{
    // The login name is present, so the refusal can only be due to the other account row, deleted
    // next.
    m_inst.AddLogin(1, QStringLiteral("前台一"));
    m_inst.Run(QStringLiteral("delete from tbl_system_zhm where nzhindex=?"), {1});
    const oldtags::RechargeSettlementResult result = Settle(Input(m_record, 60, 40));
    EXPECT_EQ(result.outcome, RechargeSettlementOutcome::Failed);
    // The same text as for an operator without a name: a login name alone does not entitle the
    // desk to settle.
    EXPECT_EQ(oldtags::RechargeSettlementText(result), CGlobal::OperatorGoneText());
    EXPECT_TRUE(m_inst.Takings().empty());
    EXPECT_EQ(m_inst.Decisions(m_record), 0);
    EXPECT_EQ(m_inst.Record(m_record), kOpen);
}

INSTANTIATE_TEST_SUITE_P(Engines, OnAccountRechargeTest, ::testing::ValuesIn(testsupport::AllEngines()),
                         [](const auto& info) { return testsupport::EngineName(info.param); });

// ---- Dialogs --------------------------------------------------------------

class OnAccountDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_inst.Make(Engine::SQLite));
        m_inst.UseReceiptFile();
        // The dialogs are not handed a time as Input is. Fixing the server's clock gives the
        // settled record, the takings and the receipt the 14:30:00 that the tests compare.
        tablor::FixServerClock(kSettled);
        m_inst.AddLogin(1, QStringLiteral("前台一"));
        m_member = m_inst.AddMember(QStringLiteral("G001"), QStringLiteral("张三"));
        m_record = m_inst.AddRecord(m_member, 100);
    }
    // Controls carry their number as object name. In the settlement dialog 1003 is the member's
    // name, 1002 the amount, 1087 the cash and 1036 the credit.
    static QLineEdit* Edit(QDialog& dlg, int id) { return dlg.findChild<QLineEdit*>(QString::number(id)); }

    OnAccountInstallation m_inst;
    int m_member = 0;
    int m_record = 0;
};

TEST_F(OnAccountDialogTest, TheListSettlesTheChosenRecordAndPrintsTheReceipt)
{
    platform::MessageBoxScript boxes;
    platform::ModalScript modal;
    std::vector<QString> shownInDialog;
    // The list opens the settlement dialog modally; this function runs in its place and does what
    // the operator would. It calls OnInitDialog itself and returns the code the list gets back.
    modal.On<CDlgCzgzjz>([&](CDlgCzgzjz& dlg) {
        dlg.OnInitDialog();
        // The fields are filled by reads that may still be running after OnInitDialog, so they are
        // looked at only once those are done.
        testsupport::AwaitOpeningReads(dlg);
        for (int id : {1003, 1002, 1087, 1036})
            shownInDialog.push_back(Edit(dlg, id)->text());
        EXPECT_TRUE(Edit(dlg, 1003)->isReadOnly());
        EXPECT_TRUE(Edit(dlg, 1002)->isReadOnly());
        Edit(dlg, 1087)->setText(QStringLiteral("60"));
        Edit(dlg, 1036)->setText(QStringLiteral("40"));
        dlg.OnOK();
        return dlg.result() == QDialog::Accepted ? IDOK : IDCANCEL;
    });

    CDlgHuiyuanguazhangdan list;
    EXPECT_EQ(list.windowTitle(), QStringLiteral("会员挂账账单"));
    list.OnInitDialog();
    testsupport::AwaitOpeningReads(list);
    QTreeWidget* rows = list.findChild<QTreeWidget*>(QStringLiteral("1056"));
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->headerItem()->text(0), QStringLiteral("时间"));
    EXPECT_EQ(rows->headerItem()->text(2), QStringLiteral("金额"));
    ASSERT_EQ(rows->topLevelItemCount(), 1);
    EXPECT_EQ(rows->topLevelItem(0)->text(0), QStringLiteral("2026-04-30 20:15:00"));
    EXPECT_EQ(rows->topLevelItem(0)->text(1), QStringLiteral("张三"));
    EXPECT_EQ(rows->topLevelItem(0)->text(2), QStringLiteral("100.00"));
    EXPECT_EQ(list.GetMemberName(m_member), QStringLiteral("张三"));

    list.OnSettle();
    // Nothing is selected yet, so the list asks for a choice and does not open the settlement
    // dialog.
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{QStringLiteral("请选择账单")});
    EXPECT_EQ(modal.Count(QStringLiteral("CDlgCzgzjz")), 0);

    rows->setCurrentItem(rows->topLevelItem(0));
    list.OnSettle();
    // Still the one box from before: a settlement that succeeds and prints says nothing.
    EXPECT_EQ(boxes.Texts().size(), 1u);
    // The dialog proposes the whole amount as cash and 0.00 as credit; the script then changed
    // this to 60 and 40.
    EXPECT_EQ(shownInDialog, (std::vector<QString>{QStringLiteral("张三"), QStringLiteral("100.00"),
                                                   QStringLiteral("100.00"), QStringLiteral("0.00")}));
    EXPECT_EQ(rows->topLevelItemCount(), 0);
    EXPECT_EQ(m_inst.Takings(), QStringList{kTakingsSixtyForty});
    EXPECT_EQ(m_inst.Record(m_record), kSettledSixtyForty);
    const QString printed = m_inst.Printed();
    for (const char* line : {"会员卡冲值挂账结账条", "会员号:G001", "姓名:张三", "现金冲值:60.00", "信用卡冲值:40.00",
                             "冲值金额:100.00", "操作员：前台一", "打印时间:2026-05-01 14:30:00"})
        EXPECT_TRUE(printed.contains(QString::fromUtf8(line))) << line << "\n" << printed.toStdString();
}

struct TypedCase {
    const char* name;
    const char* cash;
    const char* credit;
    QString message;
};

TEST_F(OnAccountDialogTest, TypedPartsAreReadByTheAmountParserAndRefusalsWriteNothing)
{
    // The first three are stopped by the amount parser, each with its own text, even -10 and 110,
    // whose sum would fit. The last parses and is refused only because 60 + 30 is not 100.
    const TypedCase cases[] = {
        {"letters", "abc", "0", money::NotANumberText()},
        {"negative", "-10", "110", money::OutOfRangeText(money::kPaymentField)},
        {"threeDecimals", "60.001", "40", money::TooManyDecimalsText(money::kPaymentField)},
        {"shortByTen", "60", "30", QStringLiteral("请填写冲值明细")},
    };
    // All cases use the same record, which works because each refusal leaves it open.
    for (const TypedCase& c : cases) {
        SCOPED_TRACE(c.name);
        platform::MessageBoxScript boxes;
        CDlgCzgzjz dlg;
        // Has to be set before OnInitDialog, which looks the record up by it.
        dlg.m_nRecordId = m_record;
        dlg.OnInitDialog();
        testsupport::AwaitOpeningReads(dlg);
        Edit(dlg, 1087)->setText(QString::fromUtf8(c.cash));
        Edit(dlg, 1036)->setText(QString::fromUtf8(c.credit));
        dlg.OnOK();
        EXPECT_EQ(boxes.Texts(), std::vector<QString>{c.message});
        EXPECT_EQ(dlg.result(), 0) << "the dialog stays open";
        EXPECT_TRUE(m_inst.Takings().empty());
        EXPECT_EQ(m_inst.Record(m_record), kOpen);
    }
    // Checked once after the loop, as no case may have printed anything.
    EXPECT_TRUE(m_inst.Printed().isEmpty());
}

TEST_F(OnAccountDialogTest, StartsAtTheCashAndAStrayEnterSettlesNothing)
{
    platform::MessageBoxScript boxes;
    CDlgCzgzjz dlg;
    dlg.m_nRecordId = m_record;
    // Really shown, unlike in the other tests, because the focus and the handling of a key press
    // are what is tested.
    dlg.show();
    testsupport::AwaitOpeningReads(dlg);
    EXPECT_EQ(dlg.focusWidget(), Edit(dlg, 1087));
    // Name and amount are read-only, so the Tab key should pass over them.
    for (int id : {1003, 1002})
        EXPECT_FALSE(platform::InTabChain(Edit(dlg, id))) << id;
    // The cash field already holds the full 100.00, so Enter taken as OK would settle the record
    // at once without anybody having entered a split.
    QTest::keyClick(Edit(dlg, 1087), Qt::Key_Return);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(m_inst.Takings().empty());
    EXPECT_EQ(m_inst.Record(m_record), kOpen);
    dlg.hide();
}

TEST_F(OnAccountDialogTest, ARecordGoneClosesSilentlyAndOneSettledElsewhereSaysSo)
{
    platform::MessageBoxScript boxes;
    {
        CDlgCzgzjz dlg;
        dlg.m_nRecordId = m_record + 1000;
        dlg.OnInitDialog();
        testsupport::AwaitOpeningReads(dlg);
        EXPECT_EQ(dlg.result(), QDialog::Rejected);
        // The dialog closes without a box when the record is gone; this flag is how the code that
        // opened it can tell that from a cancel.
        EXPECT_TRUE(dlg.m_bRecordGone);
        EXPECT_TRUE(boxes.Texts().empty());
    }
    {
        // Shown for real, it ends as soon as its loop runs.
        CDlgCzgzjz shown;
        shown.m_nRecordId = m_record + 1000;
        bool forced = false;
        // If the dialog did not end by itself, exec would never return. The timer closes it after
        // ten seconds, and the flag tells the two endings apart, as both give Rejected.
        QTimer::singleShot(10000, &shown, [&] {
            forced = true;
            shown.reject();
        });
        EXPECT_EQ(shown.exec(), QDialog::Rejected);
        EXPECT_FALSE(forced);
    }

    // The list still shows the record that another desk settles meanwhile.
    platform::ModalScript modal;
    // Does not press OK: the message about the other desk must already come from opening the
    // dialog.
    modal.On<CDlgCzgzjz>([](CDlgCzgzjz& dlg) {
        dlg.OnInitDialog();
        testsupport::AwaitOpeningReads(dlg);
        return dlg.result() == QDialog::Accepted ? IDOK : IDCANCEL;
    });
    CDlgHuiyuanguazhangdan list;
    list.OnInitDialog();
    testsupport::AwaitOpeningReads(list);
    QTreeWidget* rows = list.List();
    ASSERT_EQ(rows->topLevelItemCount(), 1);
    // Settled after the list was read, so the list still shows a row that is out of date.
    ASSERT_EQ(oldtags::SettleOnAccountRecharge(*m_inst.Db(), *m_inst.MemberDb(), Input(m_record, 100, 0)).outcome,
              RechargeSettlementOutcome::Done);
    rows->setCurrentItem(rows->topLevelItem(0));
    list.OnSettle();
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{QStringLiteral("该账单已经结帐")});
    EXPECT_EQ(rows->topLevelItemCount(), 0) << "the list is refreshed";
    // The one takings row is the other desk's.
    EXPECT_EQ(m_inst.Takings().size(), 1);
    EXPECT_TRUE(m_inst.Printed().isEmpty());
}

TEST_F(OnAccountDialogTest, AFailedSettlementIsReportedAndPrintsNothing)
{
    platform::MessageBoxScript boxes;
    CDlgCzgzjz dlg;
    dlg.m_nRecordId = m_record;
    dlg.OnInitDialog();
    testsupport::AwaitOpeningReads(dlg);
    // Set only after the opening reads, right before OK, so that the commit it hits is the
    // settlement's first one.
    tablor::testing::FailCommit(1);
    dlg.OnOK();
    tablor::testing::ClearFaults();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes().front().caption, QStringLiteral("错误"));
    EXPECT_EQ(dlg.result(), 0);
    EXPECT_TRUE(m_inst.Printed().isEmpty());
    EXPECT_TRUE(m_inst.Takings().empty());

    // The second try uses the same dialog with the fields as they were proposed, which is why the
    // record ends with 100.00 in cash and 0.00 on credit.
    dlg.OnOK();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(m_inst.Record(m_record), QStringLiteral("0|2026-05-01 14:30:00|1|100.00|0.00"));
    EXPECT_TRUE(m_inst.Printed().contains(QStringLiteral("现金冲值:100.00")));
}

// The receipt is read whole once the settlement stands: a read of it that
// fails (the member's number, the session lost there) prints nothing,
// never a receipt without its member, and one box says the settlement
// stands and what did not happen. (The operator it names is read before
// the settlement: see below.)
TEST_F(OnAccountDialogTest, AReceiptThatCannotBeReadIsNotPrintedAndTheSettlementStands)
{
    const std::pair<const char*, const char*> reads[] = {
        {"MemberNumber", "select strMemberNumber from tbl_Member_Manage"},
    };
    for (const auto& [name, read] : reads) {
        SCOPED_TRACE(name);
        platform::MessageBoxScript boxes;
        // A record of its own for each read, as the settlement stands every time and a settled
        // record could not be used again.
        const int record = m_inst.AddRecord(m_member, 35.5);
        CDlgCzgzjz dlg;
        dlg.m_nRecordId = record;
        dlg.OnInitDialog();
        testsupport::AwaitOpeningReads(dlg);
        {
            // Covers only OK: the opening reads are over, and the checks below run after it is
            // gone.
            const testsupport::FailFirstStatement lost(QString::fromLatin1(read));
            dlg.OnOK();
            EXPECT_TRUE(lost.Failed());
        }
        EXPECT_EQ(boxes.Texts(), std::vector<QString>{QStringLiteral(
                                     "冲值挂账35.50元已经结账，不需要重新结账。\n"
                                     "凭证没有打印：结账条的内容没有读出来（与数据库的连接中断）。")});
        // Accepted although nothing was printed: the money is booked, so the dialog must not stay
        // open and invite a second settlement.
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(m_inst.Record(record), QStringLiteral("0|2026-05-01 14:30:00|1|35.50|0.00"));
        EXPECT_TRUE(m_inst.Printed().isEmpty()) << m_inst.Printed().toStdString();
    }
    // One takings row per entry in reads. A second entry there makes this number 2.
    EXPECT_EQ(m_inst.Takings().size(), 1u);
}

// A desk whose operator cannot be named settles nothing and prints nothing:
// one box says why (caption "错误"), the dialog stays open, and once the
// account is named again the settlement goes through with its receipt.
TEST_F(OnAccountDialogTest, AnOperatorWhoCannotBeNamedIsToldOnceAndNothingIsSettled)
{
    platform::MessageBoxScript boxes;
    // Removes the login that SetUp added, before the dialog opens. Opening still works, as the
    // name is needed only on OK.
    m_inst.Run(QStringLiteral("delete from tbl_System_User where nUserID=1"));
    CDlgCzgzjz dlg;
    dlg.m_nRecordId = m_record;
    dlg.OnInitDialog();
    testsupport::AwaitOpeningReads(dlg);
    dlg.OnOK();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes().front().text, CGlobal::OperatorGoneText());
    EXPECT_EQ(boxes.Boxes().front().caption, QStringLiteral("错误"));
    EXPECT_EQ(dlg.result(), 0);
    EXPECT_TRUE(m_inst.Takings().empty());
    EXPECT_EQ(m_inst.Record(m_record), kOpen);
    EXPECT_TRUE(m_inst.Printed().isEmpty());

    // Empties the script, so the check below sees only boxes of the second try.
    boxes.Clear();
    m_inst.AddLogin(1, QStringLiteral("前台一"));
    // The dialog was not reopened after the account came back, so the operator must be read anew
    // at each OK and not kept from the opening.
    dlg.OnOK();
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(m_inst.Printed().contains(QStringLiteral("操作员：前台一"))) << m_inst.Printed().toStdString();
}

// A receipt the printer did not take is told as every other receipt of
// money that stands: what was settled first, that it is not to be settled
// again, then that the receipt did not print.
TEST_F(OnAccountDialogTest, AReceiptThePrinterDidNotTakeSaysWhatWasSettled)
{
    // Points the receipt port at a subfolder that the test does not create, so the receipt cannot
    // be written there.
    m_inst.App().m_strReceiptPort = m_inst.Folder() + QStringLiteral("/switched-off/lp0");
    platform::MessageBoxScript boxes;
    CDlgCzgzjz dlg;
    dlg.m_nRecordId = m_record;
    dlg.OnInitDialog();
    testsupport::AwaitOpeningReads(dlg);
    Edit(dlg, 1087)->setText(QStringLiteral("60"));
    Edit(dlg, 1036)->setText(QStringLiteral("40"));
    dlg.OnOK();
    // One box for both facts. Its amount is the whole recharge, 60 + 40 = 100.00, not one of the
    // parts.
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{QStringLiteral("冲值挂账100.00元已经结账，不需要重新结账。\n"
                                                                 "凭证没有打印出来，请检查打印机")});
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(m_inst.Takings(), QStringList{kTakingsSixtyForty});
    EXPECT_EQ(m_inst.Record(m_record), kSettledSixtyForty);
}

// The frame opens both dialogs through commands that no menu item or key sends.
TEST_F(OnAccountDialogTest, FrameCommandsOpenTheirDialogs)
{
    platform::MessageBoxScript boxes;
    platform::ModalScript modal;
    CMainFrame frame;
    // Stopped so that no tick of the frame's timer interferes while the commands are tried.
    frame.FrameTimer()->stop();
    // Each command number with the class name of the dialog it must open. The name is compared
    // twice: with what the frame reports and with what was really opened.
    const std::pair<int, const char*> commands[] = {{32788, "CDlgHuiyuanguazhangdan"},
                                                    {32779, "CDlgChaoshikeren"},
                                                    {32782, "CDlgRkTj"},
                                                    {32783, "CDlgXftj"},
                                                    {32784, "CDlgJsszmx"}};
    for (const auto& [command, dialog] : commands) {
        SCOPED_TRACE(command);
        EXPECT_EQ(frame.CommandDialog(command), QLatin1String(dialog));
        EXPECT_TRUE(frame.IsCommandEnabled(command));
        QAction* action = frame.Action(command);
        ASSERT_NE(action, nullptr);
        EXPECT_TRUE(action->shortcut().isEmpty());
        // Looks through the direct entries of every top menu. The action exists and is enabled,
        // but must not be offered there.
        for (QAction* top : frame.menuBar()->actions())
            EXPECT_FALSE(top->menu()->actions().contains(action));
        frame.OnCommand(command);
        // No function is set for these dialogs, yet the script still counts them by class name.
        // Exactly one also rules out a command that opens its dialog twice.
        EXPECT_EQ(modal.Count(QLatin1String(dialog)), 1);
    }
}

} // namespace
