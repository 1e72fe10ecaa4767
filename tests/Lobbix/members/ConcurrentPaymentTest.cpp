// Two workstations paying from one member card at the same moment: the
// balance never goes below zero and no payment is lost.

#include "MembersFixture.h"

#include <QCoreApplication>
#include <QProcess>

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
    std::unique_ptr<QProcess> StartPayer(MemberInstallation& inst, double amount)
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("MEMBER_MAIN_CONNECTION"), inst.MainConnectionString());
        environment.insert(QStringLiteral("MEMBER_MEMBER_CONNECTION"), inst.MemberConnectionString());
        process->setProcessEnvironment(environment);
        process->start(QCoreApplication::applicationDirPath() + QStringLiteral("/LobbixMemberPayer"),
                       {QStringLiteral("80001"), QString::number(amount)});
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

} // namespace
