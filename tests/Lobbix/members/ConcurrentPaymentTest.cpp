// Two workstations paying from one member card at the same moment: the
// balance never goes below zero and no payment is lost. A workstation
// killed between its commits, or between writing the IC card and its
// deciding commit, is resolved by the others.

#include "MembersFixture.h"
#include "../devices/SimDeviceEnvironment.h"

#include <members/DlgMemcz.h>
#include <members/MemberPostings.h>

#include <devices/Ic4442Card.h>
#include <money/MemberMoney.h>
#include <money/MemberMoneyPosting.h>

#include <Tablor/SessionLock.h>

#include <platform/ModalRunner.h>

#include <QCoreApplication>
#include <QProcess>
#include <QThread>

#include <memory>

namespace {

using namespace memberstest;

struct PaymentCase {
    const char* name;
    double balance;
    double each;
    std::vector<QString> outcomes; // sorted
    const char* balanceAfter;
    int payments;
};

// `mode`: empty, or the payer's further arguments. `hold`: the
// simulated devices' calls after which the payer stops (SUITE_SIM_HOLD).
std::unique_ptr<QProcess> StartPayer(MemberInstallation& inst, double amount, const QString& mode = QString(),
                                     const QString& hold = QString())
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MEMBER_MAIN_CONNECTION"), inst.MainConnectionString());
    environment.insert(QStringLiteral("MEMBER_MEMBER_CONNECTION"), inst.MemberConnectionString());
    environment.insert(QStringLiteral("SUITE_SIM_HOLD"), hold);
    process->setProcessEnvironment(environment);
    QStringList arguments{QStringLiteral("80001"), QString::number(amount)};
    if (!mode.isEmpty())
        arguments += mode.split(QLatin1Char(' '));
    process->start(QCoreApplication::applicationDirPath() + QStringLiteral("/LobbixMemberPayer"), arguments);
    EXPECT_TRUE(process->waitForStarted(10000)) << process->errorString().toStdString();
    while (!process->canReadLine() && process->waitForReadyRead(20000)) {
    }
    EXPECT_EQ(process->readLine().trimmed(), QByteArray("ready"));
    return process;
}

class ConcurrentPaymentTest : public ::testing::TestWithParam<std::tuple<Engine, PaymentCase>> {};

TEST_P(ConcurrentPaymentTest, NoOverdraftAndNoLostPayment)
{
    const auto& [engine, c] = GetParam();
    MemberInstallation inst;
    if (!inst.Make(engine))
        GTEST_SKIP() << "no database for this engine";
    inst.SetMember(QStringLiteral("80001"), c.balance, 0, 0);

    std::vector<std::unique_ptr<QProcess>> payers;
    payers.push_back(StartPayer(inst, c.each));
    payers.push_back(StartPayer(inst, c.each));
    for (auto& payer : payers)
        payer->write("go\n");
    std::vector<QString> outcomes;
    for (auto& payer : payers) {
        EXPECT_TRUE(payer->waitForBytesWritten(10000));
        payer->closeWriteChannel();
        EXPECT_TRUE(payer->waitForFinished(60000));
        EXPECT_EQ(payer->exitCode(), 0) << payer->readAllStandardError().toStdString();
        outcomes.push_back(QString::fromUtf8(payer->readAllStandardOutput()).trimmed());
    }
    std::sort(outcomes.begin(), outcomes.end());
    EXPECT_EQ(outcomes, c.outcomes);
    EXPECT_EQ(inst.Rows(QStringLiteral("select fRemainMoney from tbl_Member_Manage where strMemberNumber='80001'")),
              QStringList{QString::fromLatin1(c.balanceAfter)});
    EXPECT_EQ(inst.MemberCount(QStringLiteral("select count(*) from tbl_Member_Consume_Record")), c.payments);
    EXPECT_EQ(inst.Count(QStringLiteral("select count(*) from tbl_jz_skjl")), c.payments);
    // Each movement row holds the balance that payment left.
    EXPECT_EQ(inst.MemberCount(QStringLiteral("select count(distinct fRemainMoney) from tbl_Member_Consume_Record")),
              c.payments);
}

INSTANTIATE_TEST_SUITE_P(
    Payments, ConcurrentPaymentTest,
    ::testing::Combine(::testing::ValuesIn(testsupport::AllEngines()),
                       ::testing::Values(PaymentCase{"BothFit", 100, 30, {"done", "done"}, "40.00", 2},
                                         PaymentCase{"OnlyOneFits", 100, 60, {"done", "insufficient"}, "40.00", 1})),
    [](const auto& info) {
        return testsupport::EngineName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
    });

// A workstation killed between the two commits of a recharge (a real
// process, SIGKILL): while it lives, the sweeps of this workstation leave
// its attempt alone and its credit cannot be spent; once it is dead, the
// start-up sweep gives it up. The balance never goes below zero and the
// member is credited only if the recharge is recorded.
class KilledWorkstationTest : public ConcurrentPaymentTest {};

TEST_P(KilledWorkstationTest, RechargeKilledBetweenTheCommitsIsGivenUpOnlyOnceTheProcessIsGone)
{
    const Engine engine = std::get<0>(GetParam());
    MemberInstallation inst;
    if (!inst.Make(engine))
        GTEST_SKIP() << "no database for this engine";
    inst.SetMember(QStringLiteral("80001"), 50, 0, 0);
    CADODatabase& main = *inst.Db();
    CADODatabase& member = *inst.MemberDb();
    const auto balance = [&] {
        return inst.Rows(QStringLiteral("select fRemainMoney from tbl_Member_Manage where strMemberNumber='80001'"))
            .join(QString());
    };
    const auto pendingJournals = [&] {
        return inst.MemberCount(QStringLiteral("select count(*) from tbl_Member_Posting where nState=0"));
    };
    const auto pay = [&](double amount) {
        members::CardPaymentInput input;
        input.key = members::NewPostingKey(QStringLiteral("memberpay"));
        input.memberNo = QStringLiteral("80001");
        input.amount = amount;
        input.desk = inst.Desk();
        return members::PayFromCard(main, member, input).outcome;
    };

    std::unique_ptr<QProcess> recharger = StartPayer(inst, 100, QStringLiteral("stop-between-commits"));
    recharger->write("go\n");
    ASSERT_TRUE(recharger->waitForBytesWritten(10000));
    while (!recharger->canReadLine() && recharger->waitForReadyRead(20000)) {
    }
    ASSERT_EQ(recharger->readLine().trimmed(), QByteArray("between"));

    // Alive: left alone, and its credit is not there to spend.
    EXPECT_EQ(lobbix::ResolveHalfDonePostings(main, member), QString());
    EXPECT_EQ(pendingJournals(), 1);
    EXPECT_EQ(pay(150), members::MemberOutcome::InsufficientBalance);
    EXPECT_EQ(pay(50), members::MemberOutcome::Done);
    EXPECT_EQ(pendingJournals(), 1);
    EXPECT_EQ(balance(), QStringLiteral("0.00"));

    recharger->kill();
    ASSERT_TRUE(recharger->waitForFinished(20000));
    // The engine lets the dead session's lock go as it notices the death.
    for (int round = 0; round < 100 && pendingJournals() > 0; ++round) {
        EXPECT_EQ(lobbix::ResolveHalfDonePostings(main, member), QString());
        if (pendingJournals() > 0)
            QThread::msleep(100);
    }
    EXPECT_EQ(pendingJournals(), 0);
    EXPECT_EQ(balance(), QStringLiteral("0.00"));
    // Only the payment of 50 is recorded; the recharge is not.
    EXPECT_EQ(inst.Count(QStringLiteral("select count(*) from tbl_jz_skjl")), 1);
    EXPECT_EQ(inst.MemberCount(QStringLiteral("select count(*) from tbl_Member_Posting where nState=2")), 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, KilledWorkstationTest,
                         ::testing::Combine(::testing::ValuesIn(testsupport::AllEngines()),
                                            ::testing::Values(PaymentCase{"Recharge", 50, 100, {}, "0.00", 1})),
                         [](const auto& info) { return testsupport::EngineName(std::get<0>(info.param)); });

} // namespace

namespace {

// A workstation killed right after it wrote the member's IC card and before
// its deciding commit (a real process, SIGKILL): the card says 40.00 while
// the database, once the attempt is given up, says 50.00. Whoever gives it
// up marks the card; at the next read of the card (a dialog, or the
// member's next posting with it) the card is compared with the database
// and rewritten, the operator told and the line logged, before anything
// else is posted.
struct CardRecovery {
    const char* name;
    // Resolves the killed attempt and reads the card; returns what the operator was told.
    std::function<QString(MemberInstallation& inst)> recover;
    const char* member;      // "balance|points|virtual|uses" afterwards
    const char* rewrittenTo; // the database's balance and points when the card is rewritten
};

class CardAfterCrashTest : public ::testing::TestWithParam<std::tuple<Engine, CardRecovery>> {};

// The dialog that reads the card: 会员冲值, with its 读取 button.
QString ReadInTheRechargeDialog()
{
    platform::MessageBoxScript boxes;
    CDlgMemcz dlg;
    dlg.OnInitDialog();
    dlg.OnReadCard();
    EXPECT_TRUE(dlg.MemberLoaded());
    return boxes.Texts().empty() ? QString() : boxes.Texts().front();
}

members::CardPaymentInput Payment(MemberInstallation& inst, CIc4442Card* card, double amount)
{
    members::CardPaymentInput input;
    input.key = members::NewPostingKey(QStringLiteral("memberpay"));
    input.memberNo = QStringLiteral("80001");
    input.amount = amount;
    input.desk = inst.Desk();
    if (card)
        input.ic = {card, 7};
    return input;
}

const CardRecovery kRecoveries[] = {
    {"RestartThenDialog",
     [](MemberInstallation& inst) {
         EXPECT_EQ(lobbix::ResolveHalfDonePostings(*inst.Db(), *inst.MemberDb()), QString());
         return ReadInTheRechargeDialog();
     },
     "50.00|120.00|0.00|0", "50.00、积分120.00"},
    {"DialogAlone", [](MemberInstallation&) { return ReadInTheRechargeDialog(); }, "50.00|120.00|0.00|0",
     "50.00、积分120.00"},
    {"NextPostingWithTheCard",
     [](MemberInstallation& inst) {
         CIc4442Card card;
         card.Open();
         const members::MemberResult paid = members::PayFromCard(*inst.Db(), *inst.MemberDb(),
                                                                 Payment(inst, &card, 5));
         EXPECT_EQ(paid.outcome, members::MemberOutcome::Done) << paid.message.toStdString();
         EXPECT_DOUBLE_EQ(paid.remainAfter, 45.0);
         return paid.message;
     },
     "45.00|125.00|-5.00|0", "50.00、积分120.00"},
    {"AnotherDeskWithoutReaderThenDialog",
     [](MemberInstallation& inst) {
         const members::MemberResult paid = members::PayFromCard(*inst.Db(), *inst.MemberDb(),
                                                                 Payment(inst, nullptr, 5));
         EXPECT_EQ(paid.outcome, members::MemberOutcome::Done) << paid.message.toStdString();
         return ReadInTheRechargeDialog();
     },
     "45.00|125.00|-5.00|0", "45.00、积分125.00"},
};

TEST_P(CardAfterCrashTest, CardWrittenByAKilledPostingFollowsTheDatabaseAtItsNextRead)
{
    const Engine engine = std::get<0>(GetParam());
    const CardRecovery& recovery = std::get<1>(GetParam());
    SimDeviceEnvironment sim;
    MemberInstallation inst;
    if (!inst.Make(engine))
        GTEST_SKIP() << "no database for this engine";
    inst.App().m_nMemberCardKind = 1;
    inst.SetMember(QStringLiteral("80001"), 50, 120, 0);
    sim.PutCard({{QStringLiteral("ic.psc"), QStringLiteral("490317")}});
    const auto card = [] {
        CIc4442Card ic;
        ic.Open();
        if (!ic.ReadCard())
            return QStringLiteral("<unreadable>");
        return QString::asprintf("%s|%d|%.2f|%.2f", ic.m_strCardNo.toUtf8().constData(), ic.m_nCardCode,
                                 ic.m_fBalance, ic.m_fPoints);
    };
    {
        CIc4442Card ic;
        ic.Open();
        ic.m_strCardNo = QStringLiteral("80001");
        ic.m_nCardCode = 7;
        ic.m_fBalance = 50.0f;
        ic.m_fPoints = 120.0f;
        ASSERT_EQ(ic.WriteCard(), 1);
    }

    std::unique_ptr<QProcess> payer = StartPayer(inst, 10, QStringLiteral("card 7"), QStringLiteral("dculc:IC_Write"));
    payer->write("go\n");
    ASSERT_TRUE(payer->waitForBytesWritten(10000));
    while (!payer->canReadLine() && payer->waitForReadyRead(20000)) {
    }
    ASSERT_EQ(payer->readLine().trimmed(), QByteArray("held")) << payer->readAllStandardError().toStdString();
    // The card holds what the posting meant to leave; the bill is not recorded.
    EXPECT_EQ(card(), QStringLiteral("80001|7|40.00|130.00"));
    payer->kill();
    ASSERT_TRUE(payer->waitForFinished(20000));

    // The engine lets the dead session's lock go as it notices the death;
    // the recovery is meant to find the attempt abandoned.
    QString token;
    {
        const QStringList pending =
            inst.Rows(QStringLiteral("select strPostingToken from tbl_Member_Posting where nState=0"));
        ASSERT_EQ(pending.size(), 1);
        token = pending.front();
    }
    bool free = false;
    for (int round = 0; round < 100 && !free; ++round) {
        free = tablor::TrySessionLock(*inst.MemberDb(), QStringLiteral("posting:") + token);
        if (free)
            tablor::ReleaseSessionLock(*inst.MemberDb(), QStringLiteral("posting:") + token);
        else
            QThread::msleep(100);
    }
    ASSERT_TRUE(free);

    const QString told = recovery.recover(inst);
    const QString member = inst.Member(QStringLiteral("80001"));
    EXPECT_EQ(member, QString::fromLatin1(recovery.member));
    const QStringList figures = member.split(QLatin1Char('|'));
    EXPECT_EQ(card(), QStringLiteral("80001|7|%1|%2").arg(figures[0], figures[1]));
    // The operator is told what the card held and what it holds now, and the log keeps it.
    const QString line = QStringLiteral("会员80001的IC卡与数据库不符（卡上余额40.00、积分130.00），已按数据库改写为余额")
                         + QString::fromUtf8(recovery.rewrittenTo) + QStringLiteral("。");
    EXPECT_TRUE(told.contains(line)) << told.toStdString();
    EXPECT_EQ(inst.Count(QStringLiteral("select count(*) from tbl_system_logm where strsj=?"), {line}), 1);
    EXPECT_EQ(inst.MemberCount(QStringLiteral("select count(*) from tbl_Member_Posting where nState=0")), 0);
    EXPECT_EQ(inst.MemberCount(QStringLiteral("select count(*) from tbl_Member_CardRewrite")), 0);
    // Read again, the card agrees: nothing more to tell.
    EXPECT_EQ(ReadInTheRechargeDialog(), QString());
}

INSTANTIATE_TEST_SUITE_P(Recoveries, CardAfterCrashTest,
                         ::testing::Combine(::testing::ValuesIn(testsupport::AllEngines()),
                                            ::testing::ValuesIn(kRecoveries)),
                         [](const auto& info) {
                             return testsupport::EngineName(std::get<0>(info.param)) + "_"
                                    + std::get<1>(info.param).name;
                         });

} // namespace
