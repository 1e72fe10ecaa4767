// Two workstations taking numbers from the same counter at the same moment
// never receive the same one.

#include "NumberingFixture.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSet>

namespace {

class ConcurrentNumbersTest : public NumberingDatabaseTest {
protected:
    // Starts one workstation taking `count` numbers of `kind`; waits until
    // it is connected.
    std::unique_ptr<QProcess> StartTaker(const char* kind, int count)
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("NUMBER_TAKER_CONNECTION"), m_scratch->ConnectionString());
        process->setProcessEnvironment(environment);
        process->start(QCoreApplication::applicationDirPath() + QStringLiteral("/LobbixNumberTaker"),
                       {QString::fromLatin1(kind), QString::number(count), QStringLiteral("1"),
                        QStringLiteral("2026-03-10 12:00:00")});
        EXPECT_TRUE(process->waitForStarted(10000)) << process->errorString().toStdString();
        while (!process->canReadLine() && process->waitForReadyRead(10000)) {
        }
        EXPECT_EQ(process->readLine().trimmed(), QByteArray("ready"));
        return process;
    }

    // Lets every taker go at once and collects what they printed.
    std::vector<QStringList> RunTogether(std::vector<std::unique_ptr<QProcess>>& takers)
    {
        for (auto& taker : takers)
            taker->write("go\n");
        for (auto& taker : takers) {
            EXPECT_TRUE(taker->waitForBytesWritten(10000));
            taker->closeWriteChannel();
        }
        std::vector<QStringList> printed;
        for (auto& taker : takers) {
            EXPECT_TRUE(taker->waitForFinished(120000));
            EXPECT_EQ(taker->exitCode(), 0) << taker->readAllStandardError().toStdString();
            printed.push_back(QString::fromUtf8(taker->readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts));
        }
        return printed;
    }

    // Every number from `first` on handed out exactly once, none skipped.
    // How the workstations' turns interleaved is the scheduler's business.
    void ExpectEveryNumberOnce(const std::vector<QStringList>& printed, int perTaker, const QString& prefix,
                               int width, int first = 1)
    {
        QSet<QString> seen;
        for (const QStringList& numbers : printed) {
            EXPECT_EQ(numbers.size(), perTaker);
            for (const QString& number : numbers) {
                EXPECT_TRUE(number.startsWith(prefix)) << number.toStdString();
                EXPECT_FALSE(seen.contains(number)) << "handed out twice: " << number.toStdString();
                seen.insert(number);
            }
        }
        const int total = perTaker * int(printed.size());
        for (int n = first; n < first + total; ++n)
            EXPECT_TRUE(seen.contains(prefix + QStringLiteral("%1").arg(n, width, 10, QLatin1Char('0')))) << n;
    }

    // Eight workstations taking `perTaker` bill numbers each at the same moment.
    std::vector<QStringList> EightTakeBillNumbers(int perTaker)
    {
        std::vector<std::unique_ptr<QProcess>> takers;
        for (int i = 0; i < 8; ++i)
            takers.push_back(StartTaker("bill", perTaker));
        return RunTogether(takers);
    }

    void DropBillCounterKey() { Run(QStringLiteral("drop index UQ_TBL_JZ_KDHSCB")); }
};

TEST_P(ConcurrentNumbersTest, TwoWorkstationsTakeFiveHundredBillNumbersEach)
{
    std::vector<std::unique_ptr<QProcess>> takers;
    takers.push_back(StartTaker("bill", 500));
    takers.push_back(StartTaker("bill", 500));
    const auto printed = RunTogether(takers);
    ExpectEveryNumberOnce(printed, 500, QStringLiteral("2026031001"), 6);
    EXPECT_EQ(Rows("tbl_jz_kdhscb"), QStringList{"2026-03-10 09:00:00|1|1001"});
}

TEST_P(ConcurrentNumbersTest, TwoWorkstationsTakeReceiptSerialsEach)
{
    std::vector<std::unique_ptr<QProcess>> takers;
    takers.push_back(StartTaker("serial", 200));
    takers.push_back(StartTaker("serial", 200));
    const auto printed = RunTogether(takers);
    ExpectEveryNumberOnce(printed, 200, QStringLiteral("L202601"), 8);
    EXPECT_EQ(Rows("tbl_jz_lshScb"), QStringList{"2026-01-01 00:00:00|1|401"});
}

// A database the schema tool has not upgraded yet has no unique key on its
// counters: the first numbers of a new day are still handed out once each.
TEST_P(ConcurrentNumbersTest, EightWorkstationsStartADayWithoutTheCounterKey)
{
    DropBillCounterKey();
    const auto printed = EightTakeBillNumbers(20);
    ExpectEveryNumberOnce(printed, 20, QStringLiteral("2026031001"), 6);
    EXPECT_EQ(Rows("tbl_jz_kdhscb"), QStringList{"2026-03-10 09:00:00|1|161"});
}

// An old database left two counter rows of one day by the old program; the
// upgrade merges them, keeping the highest number, and numbering goes on
// from there.
TEST_P(ConcurrentNumbersTest, EightWorkstationsNumberAnUpgradedDatabaseThatHeldDuplicateCounters)
{
    DropBillCounterKey();
    const QDateTime day(QDate(2026, 3, 10), QTime(9, 0));
    for (int next : {7, 12, 9})
        Run(QStringLiteral("insert into tbl_jz_kdhscb (dtrq, nxt, nxh) values (?, 1, ?)"), {day, next});
    Run(QStringLiteral("insert into tbl_jz_kdhscb (dtrq, nxt, nxh) values (?, 2, 4)"), {day});
    schemore::PrepareReport report;
    schemore::PrepareOptions options;
    options.compact = false;
    ASSERT_TRUE(schemore::PrepareMainDatabase(m_scratch->ConnectionString(), report, options));
    EXPECT_EQ(Rows("tbl_jz_kdhscb"), (QStringList{"2026-03-10 09:00:00|1|12", "2026-03-10 09:00:00|2|4"}));

    const auto printed = EightTakeBillNumbers(20);
    ExpectEveryNumberOnce(printed, 20, QStringLiteral("2026031001"), 6, 12);
    EXPECT_EQ(Rows("tbl_jz_kdhscb"), (QStringList{"2026-03-10 09:00:00|1|172", "2026-03-10 09:00:00|2|4"}));
}

INSTANTIATE_NUMBERING_ON_BOTH_ENGINES(ConcurrentNumbersTest);

} // namespace
