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

    void ExpectEveryNumberOnce(const std::vector<QStringList>& printed, int perTaker, const QString& prefix,
                               int width)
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
        // They did run at the same time: the numbers of one are not a block.
        bool interleaved = false;
        for (const QStringList& numbers : printed)
            interleaved |= !numbers.isEmpty() && numbers.last().right(width).toInt() - numbers.first().right(width).toInt() + 1 > perTaker;
        EXPECT_TRUE(interleaved) << "the workstations took their numbers one after the other";
        // No gaps either: exactly the numbers 1 to the total.
        const int total = perTaker * int(printed.size());
        for (int n = 1; n <= total; ++n)
            EXPECT_TRUE(seen.contains(prefix + QStringLiteral("%1").arg(n, width, 10, QLatin1Char('0')))) << n;
    }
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

INSTANTIATE_NUMBERING_ON_BOTH_ENGINES(ConcurrentNumbersTest);

} // namespace
