// Two workstations at the same moment: checking one room in on two bills
// (one gets it, the other writes nothing), auditing the same night (one
// audit at a time, every due day posted once between them), the audit
// posting a room's rent while the room's bill is settled (never rent on a
// settled bill), and every other writer of a bill against its settlement:
// a settled bill carries exactly the lines it was settled for, a refused
// writer wrote nothing.

#include "RoomsFixture.h"

#include <rooms/NightAudit.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/SessionLock.h>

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

    // The two outcomes, sorted unless `inOrder`.
    QStringList RunTogether(const QStringList& first, const QStringList& second, bool inOrder = false)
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
        if (!inOrder)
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

TEST_P(RoomConcurrencyTest, AnAuditWaitsWhileAnotherRuns)
{
    m_desk.Occupy(QStringLiteral("B1"), QStringLiteral("101"), At("2026-06-01 14:30:00"), At("2026-06-04 12:00:00"),
                  168.0, 1);
    // Another workstation's audit under way: it holds the audit's lock
    // across its rooms' transactions.
    CADODatabase other;
    ASSERT_TRUE(other.Open(m_desk.MainConnectionString()));
    ASSERT_TRUE(tablor::TrySessionLock(other, nightaudit::kAuditLockName));
    std::unique_ptr<QProcess> worker = Start({QStringLiteral("audit"), QStringLiteral("2026-06-03 02:00:00")});
    worker->write("go\n");
    ASSERT_TRUE(worker->waitForBytesWritten(10000));
    worker->closeWriteChannel();
    // However long it is given, it posts nothing while the other runs.
    EXPECT_FALSE(worker->waitForFinished(1000));
    EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_jz_bkxfb")), 0);

    tablor::ReleaseSessionLock(other, nightaudit::kAuditLockName);
    ASSERT_TRUE(worker->waitForFinished(60000));
    EXPECT_EQ(worker->exitCode(), 0) << worker->readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(worker->readAllStandardOutput()).trimmed(), QStringLiteral("posted 2"));
    EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_jz_bkxfb")), 2);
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

// A writer of bill B1 (room 201) racing its checkout. B2 (room 301) holds
// one line "果盘" of 20.00 for the transfer and the merge. A deposit is no
// line, but the checkout must see it as well, or the guest pays it twice.
struct BillWriterCase {
    const char* name;
    QStringList command;      // the writer's arguments before the moment
    const char* effect;       // counts what the writer leaves when it is done
};

TEST_P(RoomConcurrencyTest, ASettledBillCarriesOnlyTheLinesItWasSettledFor)
{
    const BillWriterCase cases[] = {
        {"consume", {"consume", "201"}, "select count(*) from tbl_jz_bkxfb where strkdh='B1' and strxfxmname='啤酒'"},
        {"transfer", {"transfer", "301", "201"},
         "select count(*) from tbl_jz_bkxfb where strkdh='B1' and strxfxmname='果盘'"},
        {"merge", {"merge", "201", "301"}, "select count(*) from tbl_jz_bkxfb where strkdh='B1' and strxfxmname='果盘'"},
        {"deposit", {"deposit", "B1"}, "select count(*) from tbl_jz_skjl where ffkje=100"},
        {"audit", {"audit"}, "select count(*) from tbl_jz_bkxfb where strkdh='B1' and strxfxmname='房费'"},
    };
    const QString now = QStringLiteral("2026-06-03 02:00:00");
    for (const BillWriterCase& writer : cases) {
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(std::string(writer.name) + " round " + std::to_string(round));
            for (const char* table : {"tbl_jz_bkxfb", "tbl_jz_skjl", "tbl_jz_kdjl", "tbl_jz_kdbhsyb"})
                m_desk.Run(QStringLiteral("delete from %1").arg(QLatin1String(table)));
            m_desk.Run(QStringLiteral("update tbl_base_bhsz set nbhzt=0,strkdh='' where nxtlbIndex=1"));
            // Three days of rent due at 02:00 on the 3rd.
            m_desk.Occupy(QStringLiteral("B1"), QStringLiteral("201"), At("2026-05-31 20:00:00"),
                          At("2026-06-04 12:00:00"), 238.0, 2);
            m_desk.Occupy(QStringLiteral("B2"), QStringLiteral("301"), At("2026-06-02 20:00:00"),
                          At("2026-06-04 12:00:00"), 488.0, 2);
            m_desk.Run(QStringLiteral("insert into tbl_jz_bkxfb (nlxbh, strbhname, strkdh, nbhIndex, nxfxmIndex, "
                                      "strxfxmname, njsIndex, strjsbh, fjg, fsm, dtjlsj, nzs, nzhindex, strdlzh, strbz, "
                                      "nxtlbIndex, strbmmc, nybdz, strxsbh, fxstcje, fxfzkl, nxfIndex, nbjrzdxf) "
                                      "select 0, strbhname, 'B2', nbhIndex, 0, '果盘', 0, '', 20, 1, ?, 0, 1, "
                                      "'admin', '', 1, '', 0, '', 0, 1, 0, 0 from tbl_base_bhsz "
                                      "where strbhname='301' and nxtlbIndex=1"),
                       {At("2026-06-02 21:00:00")});

            const QStringList outcomes = RunTogether(QStringList(writer.command) << now,
                                                     {QStringLiteral("checkout"), QStringLiteral("B1"), now}, true);
            ASSERT_EQ(outcomes.size(), 2);
            const QString written = outcomes[0];
            const QString settled = outcomes[1];
            const bool done = written == QLatin1String("done")
                              || (written.startsWith(QLatin1String("posted ")) && written.mid(7).toInt() > 0);
            const int state = m_desk.Count(QStringLiteral("select nzdzt from tbl_jz_kdjl where strkdh='B1'"));
            const int effect = m_desk.Count(QString::fromUtf8(writer.effect));
            // The checkout settles B1 as loaded: no lines, nothing due, nothing paid.
            if (state == 1) {
                EXPECT_EQ(settled, QStringLiteral("settled"));
                EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_jz_bkxfb where strkdh='B1'")), 0);
                EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_jz_kdjl where strkdh='B1' and fjzje=0 "
                                                      "and coalesce(ffkje,0)=0")),
                          1);
                EXPECT_FALSE(done) << written.toStdString();
            } else {
                EXPECT_EQ(settled, QStringLiteral("newlines"));
                EXPECT_TRUE(done) << written.toStdString();
            }
            if (done)
                EXPECT_GT(effect, 0);
            else
                EXPECT_EQ(effect, 0) << written.toStdString();
            // The line of B2 is never lost nor doubled.
            EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_jz_bkxfb where strxfxmname='果盘'")), 1);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, RoomConcurrencyTest, ::testing::ValuesIn(testsupport::AllEngines()), EngineTestName);

} // namespace
