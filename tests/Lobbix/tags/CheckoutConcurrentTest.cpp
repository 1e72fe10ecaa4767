// Two workstations settling the same bill at the same moment, paid in cash
// or by the same member's stored value: one settles it, the other is
// refused, and nothing is posted or charged twice.

#include "CheckoutFixture.h"

#include <QCoreApplication>
#include <QProcess>

namespace {

using namespace checkouttest;

// Each case starts two child processes on one installation, holds both at a "ready" line until
// both have reported it, then sends each a "go" and collects the outcome it prints. The outcomes
// and the rows left in the main and member databases together show that one settlement was posted.
// The parameters are the engine and whether a member pays.
class CheckoutConcurrentTest : public ::testing::TestWithParam<std::tuple<Engine, bool>> {
protected:
    // Returns after the child has printed its ready line or a wait has failed. An empty member
    // leaves out the fourth argument, which makes it a cash settlement.
    std::unique_ptr<QProcess> StartSettler(CheckoutInstallation& inst, const QString& bill, const QString& now,
                                           const QString& member)
    {
        // Destroying a QProcess kills a child that is still running, so a failed expectation
        // leaves no settler behind.
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("CHECKOUT_MAIN_CONNECTION"), inst.MainConnectionString());
        environment.insert(QStringLiteral("CHECKOUT_MEMBER_CONNECTION"), inst.MemberConnectionString());
        process->setProcessEnvironment(environment);
        process->start(QCoreApplication::applicationDirPath() + QStringLiteral("/LobbixCheckoutSettler"),
                       member.isEmpty() ? QStringList{bill, QStringLiteral("2"), now}
                                        : QStringList{bill, QStringLiteral("2"), now, member});
        EXPECT_TRUE(process->waitForStarted(10000)) << process->errorString().toStdString();
        // Output can arrive in pieces, so this waits for a whole line; it gives up when 20 seconds
        // pass without data or the child ends.
        while (!process->canReadLine() && process->waitForReadyRead(20000)) {
        }
        // Reading the line here also keeps it out of the outcome read at the end.
        EXPECT_EQ(process->readLine().trimmed(), QByteArray("ready"));
        return process;
    }
};

// With a member, points rise from 120 to 268, one for each of the 148 paid; a second charge would
// show there too.
TEST_P(CheckoutConcurrentTest, OneWorkstationSettlesTheOtherIsRefused)
{
    const auto& [engine, byMember] = GetParam();
    const QString member = byMember ? QStringLiteral("80001") : QString();
    CheckoutInstallation inst;
    if (!inst.Make(engine))
        GTEST_SKIP() << "no database for this engine";
    const QString bill = inst.SampleBill();
    // One time for both settlers, so their time charges cannot differ.
    const QString now = platform::FormatDateTime(inst.ServerNow());

    std::vector<std::unique_ptr<QProcess>> settlers;
    settlers.push_back(StartSettler(inst, bill, now, member));
    settlers.push_back(StartSettler(inst, bill, now, member));
    for (auto& settler : settlers)
        settler->write("go\n");
    QStringList outcomes;
    for (auto& settler : settlers) {
        EXPECT_TRUE(settler->waitForBytesWritten(10000));
        settler->closeWriteChannel();
        EXPECT_TRUE(settler->waitForFinished(60000));
        // The refused settler must exit with 0 as well: a refusal is an outcome, not a crash.
        EXPECT_EQ(settler->exitCode(), 0) << settler->readAllStandardError().toStdString();
        outcomes << QString::fromUtf8(settler->readAllStandardOutput()).trimmed();
    }
    // Either settler may win, so the order is removed before comparing.
    outcomes.sort();
    EXPECT_EQ(outcomes, (QStringList{"not-open", "settled"}));

    // One payment, one set of time charges, the header paid once.
    EXPECT_EQ(inst.Value(QStringLiteral("select count(*) from tbl_jz_skjl")), 1);
    EXPECT_EQ(inst.Value(QStringLiteral("select count(*) from tbl_jz_bkxfb where strkdh=? and strxfxmname='浴资'"),
                         {bill}),
              2);
    // Only the column holding the 148.00 changes, cash or card.
    EXPECT_EQ(inst.Rows(QStringLiteral("select nzdzt,fjzje,ffkje,fxj,fhyk from tbl_jz_kdjl where strkdh=?"), {bill}),
              QStringList{byMember ? "1|148.00|148.00|0.00|148.00" : "1|148.00|148.00|148.00|0.00"});
    EXPECT_EQ(inst.Value(QStringLiteral("select count(*) from tbl_base_bhsz where strkdh=?"), {bill}), 0);
    // The member paid once: 1500 - 148, one movement of the card, one consumption.
    EXPECT_EQ(inst.Rows(QStringLiteral("select fRemainMoney,fIntegral from tbl_Member_Manage where strMemberNumber='80001'"),
                        {}, inst.MemberDb()),
              QStringList{byMember ? "1352.00|268.00" : "1500.00|120.00"});
    EXPECT_EQ(inst.Value(QStringLiteral("select count(*) from tbl_Member_Consume_Record"), {}, inst.MemberDb()),
              byMember ? 1 : 0);
    EXPECT_EQ(inst.Value(QStringLiteral("select count(*) from tbl_member_xfb"), {}, inst.MemberDb()), byMember ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, CheckoutConcurrentTest,
                         ::testing::Combine(::testing::ValuesIn(testsupport::AllEngines()), ::testing::Bool()),
                         [](const auto& info) {
                             // Both payment kinds share the engine's name, so the suffix keeps
                             // test names unique.
                             return testsupport::EngineName(std::get<0>(info.param))
                                    + (std::get<1>(info.param) ? "_MemberStoredValue" : "_Cash");
                         });

} // namespace
