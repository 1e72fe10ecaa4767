// Two workstations paying from one member card at the same moment: the
// balance never goes below zero and no payment is lost.

#include "MembersFixture.h"

#include <members/MemberPostings.h>

#include <money/MemberMoneyPosting.h>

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

class ConcurrentPaymentTest : public ::testing::TestWithParam<std::tuple<Engine, PaymentCase>> {
protected:
    std::unique_ptr<QProcess> StartPayer(MemberInstallation& inst, double amount, const QString& mode = QString())
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("MEMBER_MAIN_CONNECTION"), inst.MainConnectionString());
        environment.insert(QStringLiteral("MEMBER_MEMBER_CONNECTION"), inst.MemberConnectionString());
        process->setProcessEnvironment(environment);
        process->start(QCoreApplication::applicationDirPath() + QStringLiteral("/LobbixMemberPayer"),
                       mode.isEmpty() ? QStringList{QStringLiteral("80001"), QString::number(amount)}
                                      : QStringList{QStringLiteral("80001"), QString::number(amount), mode});
        EXPECT_TRUE(process->waitForStarted(10000)) << process->errorString().toStdString();
        while (!process->canReadLine() && process->waitForReadyRead(20000)) {
        }
        EXPECT_EQ(process->readLine().trimmed(), QByteArray("ready"));
        return process;
    }
};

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
