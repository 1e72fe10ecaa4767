// A long read of a page off the window's thread (an export's rows, an
// analysis's figures): 取消 stops a statement the read waits on at the
// server at once, tells nothing, and leaves the read connection usable for
// the context's next read.

#include "../BackOfficeFixture.h"

#include <pages/BackgroundRead.h>

#include <DatabaseTest.h>
#include <TestSupport.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>

#include <platform/LongTask.h>

#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

class BackgroundReadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!m_office.Available())
            GTEST_SKIP() << "no PostgreSQL server for the tests";
    }

    backoffice::BackOffice m_office{testsupport::Engine::PostgreSQL};
};

// The read waits for a table another session holds whole (an upgrade's
// ALTER TABLE); 取消 is pressed once it waits. The read ends there and
// then, long before the busy bound: cancelled, with no box, and the same
// connection reads for the next export once the table is free.
TEST_F(BackgroundReadTest, CancelStopsAReadWaitingOnTheServerAndKeepsItsConnection)
{
    const QString connection = m_office.Installation().MainConnectionString();
    CADODatabase upgrade;
    ASSERT_EQ(upgrade.Open(connection), 1);
    upgrade.BeginTrans();
    testsupport::RunStatement(&upgrade, QStringLiteral("lock table tbl_system_zhm in access exclusive mode"));

    CADODatabase watcher;
    ASSERT_EQ(watcher.Open(connection), 1);
    QTimer cancel;
    cancel.setInterval(5);
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        if (testsupport::ReadCount(&watcher, QStringLiteral("select count(*) from pg_locks where not granted")) > 0)
            testsupport::PressLongTaskCancel();
    });
    cancel.start();

    const CADODatabase* reader = nullptr;
    bool readOn = false;
    const ReadOutcome outcome = ReadOffUiThread(nullptr, QStringLiteral("正在导出……"), &g_mainGlobal,
                                                QStringLiteral("导出"), [&](CADODatabase& db, platform::LongTask&) {
                                                    reader = &db;
                                                    CADORecordset rs(&db);
                                                    rs.Open(QStringLiteral("select count(*) from tbl_system_zhm"));
                                                    readOn = true;
                                                });
    cancel.stop();
    upgrade.RollbackTrans();
    EXPECT_EQ(outcome, ReadOutcome::Cancelled);
    EXPECT_FALSE(readOn);
    EXPECT_TRUE(m_office.Boxes().Boxes().empty()) << m_office.Boxes().Boxes().front().text.toStdString();

    QString error;
    std::unique_ptr<CADODatabase> kept = g_mainGlobal.TakeReadConnection(error);
    ASSERT_TRUE(kept) << error.toStdString();
    EXPECT_EQ(kept.get(), reader);
    EXPECT_GE(testsupport::ReadCount(kept.get(), QStringLiteral("select count(*) from tbl_system_zhm")), 1);
    g_mainGlobal.ReturnReadConnection(std::move(kept));
}

} // namespace
