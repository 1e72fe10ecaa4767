// Two workstations at the same moment: checking one room in on two bills
// (one gets it, the other writes nothing), auditing the same night (every
// due day posted once between them), and the audit posting a room's rent
// while the room's bill is settled (never rent on a settled bill).

#include "RoomsFixture.h"

#include <QCoreApplication>
#include <QProcess>

#include <memory>

namespace {

using namespace roomstest;

class RoomConcurrencyTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        if (!m_desk.Make(GetParam(), At("2026-06-03 02:00:00")))
            GTEST_SKIP() << "engine not available";
    }

    std::unique_ptr<QProcess> Start(const QStringList& arguments)
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ROOMS_MAIN_CONNECTION"), m_desk.MainConnectionString());
        environment.insert(QStringLiteral("ROOMS_MEMBER_CONNECTION"), m_desk.MemberConnectionString());
        process->setProcessEnvironment(environment);
        process->start(QCoreApplication::applicationDirPath() + QStringLiteral("/LobbixRoomWorker"), arguments);
        EXPECT_TRUE(process->waitForStarted(10000)) << process->errorString().toStdString();
        while (!process->canReadLine() && process->waitForReadyRead(20000)) {
        }
        EXPECT_EQ(process->readLine().trimmed(), QByteArray("ready"));
        return process;
    }

    QStringList RunTogether(const QStringList& first, const QStringList& second)
    {
        std::vector<std::unique_ptr<QProcess>> workers;
        workers.push_back(Start(first));
        workers.push_back(Start(second));
        for (auto& worker : workers)
            worker->write("go\n");
        QStringList outcomes;
        for (auto& worker : workers) {
            EXPECT_TRUE(worker->waitForBytesWritten(10000));
            worker->closeWriteChannel();
            EXPECT_TRUE(worker->waitForFinished(60000));
            EXPECT_EQ(worker->exitCode(), 0) << worker->readAllStandardError().toStdString();
            outcomes << QString::fromUtf8(worker->readAllStandardOutput()).trimmed();
        }
        outcomes.sort();
        return outcomes;
    }

    RoomsDesk m_desk;
    platform::MessageBoxScript m_boxes;
};

TEST_P(RoomConcurrencyTest, OneRoomCheckedInOnTwoBillsOnce)
{
    const QString now = QStringLiteral("2026-06-03 10:00:00");
    const QStringList outcomes = RunTogether({QStringLiteral("checkin"), QStringLiteral("201"), QStringLiteral("BA"), now},
                                             {QStringLiteral("checkin"), QStringLiteral("201"), QStringLiteral("BB"), now});
    EXPECT_EQ(outcomes, (QStringList{"saved", "unavailable"}));
    EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_jz_kdjl")), 1);
    EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_jz_kdbhsyb")), 1);
    EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_jz_skjl")), 1);
    EXPECT_EQ(m_desk.Text(QStringLiteral("select strkdh from tbl_base_bhsz where strbhname='201' and nxtlbIndex=1")),
              m_desk.Text(QStringLiteral("select strkdh from tbl_jz_kdjl")));
}

TEST_P(RoomConcurrencyTest, TwoAuditsPostEachDayOnce)
{
    // Three rooms with two, three and one days due at 02:00 on the 3rd.
    m_desk.Occupy(QStringLiteral("B1"), QStringLiteral("101"), At("2026-06-01 14:30:00"), At("2026-06-04 12:00:00"),
                  168.0, 1);
    m_desk.Occupy(QStringLiteral("B2"), QStringLiteral("201"), At("2026-05-31 20:00:00"), At("2026-06-04 12:00:00"),
                  238.0, 2);
    m_desk.Occupy(QStringLiteral("B3"), QStringLiteral("301"), At("2026-06-02 10:00:00"), At("2026-06-04 10:00:00"),
                  488.0, -2);
    const QString now = QStringLiteral("2026-06-03 02:00:00");
    const QStringList outcomes = RunTogether({QStringLiteral("audit"), now}, {QStringLiteral("audit"), now});
    ASSERT_EQ(outcomes.size(), 2);
    int posted = 0;
    for (const QString& outcome : outcomes) {
        ASSERT_TRUE(outcome.startsWith(QStringLiteral("posted "))) << outcome.toStdString();
        posted += outcome.mid(7).toInt();
    }
    EXPECT_EQ(posted, 6);
    EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_jz_bkxfb")), 6);
    EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from (select strkdh, strbhname, dtjlsj from tbl_jz_bkxfb "
                                          "group by strkdh, strbhname, dtjlsj having count(*) > 1) d")),
              0);
}

TEST_P(RoomConcurrencyTest, TheAuditNeverPostsRentOnABillSettledMeanwhile)
{
    // Three days due at 02:00 on the 3rd; the checkout settles the bill as
    // it was loaded, without rent lines.
    m_desk.Occupy(QStringLiteral("B2"), QStringLiteral("201"), At("2026-05-31 20:00:00"), At("2026-06-04 12:00:00"),
                  238.0, 2);
    const QString now = QStringLiteral("2026-06-03 02:00:00");
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        if (round > 0) {
            m_desk.Run(QStringLiteral("delete from tbl_jz_bkxfb"));
            m_desk.Run(QStringLiteral("update tbl_jz_kdjl set nzdzt=0 where strkdh='B2'"));
            m_desk.Run(QStringLiteral("update tbl_base_bhsz set nbhzt=1,strkdh='B2' where strbhname='201' "
                                      "and nxtlbIndex=1"));
            m_desk.Run(QStringLiteral("update tbl_jz_kdbhsyb set nztbz=0 where strkdh='B2'"));
        }
        const QStringList outcomes =
            RunTogether({QStringLiteral("audit"), now}, {QStringLiteral("checkout"), QStringLiteral("B2"), now});
        const int lines = m_desk.Count(QStringLiteral("select count(*) from tbl_jz_bkxfb where strkdh='B2'"));
        const int state = m_desk.Count(QStringLiteral("select nzdzt from tbl_jz_kdjl where strkdh='B2'"));
        if (outcomes == QStringList{QStringLiteral("posted 0"), QStringLiteral("settled")}) {
            EXPECT_EQ(state, 1);
            EXPECT_EQ(lines, 0);
        } else {
            EXPECT_EQ(outcomes, (QStringList{QStringLiteral("newlines"), QStringLiteral("posted 3")}));
            EXPECT_EQ(state, 0);
            EXPECT_EQ(lines, 3);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, RoomConcurrencyTest, ::testing::ValuesIn(testsupport::AllEngines()), EngineTestName);

} // namespace
