// A long read of a page off the window's thread (an analysis's figures):
// 取消 stops a statement the read waits on at the server at once, tells
// nothing, and leaves the read connection usable for the context's next
// read. A print off the window's thread waiting for the rows of its list's
// result, or for its maker behind a silent connection: 取消 ends it at
// once, telling nothing and leaving no file.

#include "../BackOfficeFixture.h"

#include <pages/BackgroundRead.h>
#include <reports/DlgDybbYysr.h>

#include <DatabaseTest.h>
#include <PostgresProxy.h>
#include <TestSupport.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Varnik/QueryResult.h>

#include <platform/LongTask.h>
#include <platform/PrintFrame.h>
#include <platform/ResultList.h>

#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

class BackgroundReadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!m_office.Available())
            GTEST_SKIP() << "no PostgreSQL server for the tests";
    }

    // While it lives, 取消 is pressed as soon as a session waits for a lock.
    class CancelOnceALockIsWaitedFor {
    public:
        explicit CancelOnceALockIsWaitedFor(const QString& connection)
        {
            m_open = m_watcher.Open(connection) == 1;
            m_timer.setInterval(5);
            QObject::connect(&m_timer, &QTimer::timeout, [this] {
                if (testsupport::LockWaitedFor(&m_watcher))
                    m_pressed = testsupport::PressLongTaskCancel() || m_pressed;
            });
            m_timer.start();
        }
        bool Watching() const { return m_open; }
        // Whether 取消 was pressed while the read waited.
        bool Pressed() const { return m_pressed; }

    private:
        CADODatabase m_watcher;
        QTimer m_timer;
        bool m_open = false;
        bool m_pressed = false;
    };

    // Another session holding `table` whole, as an upgrade's ALTER TABLE does.
    bool HoldTable(CADODatabase& upgrade, const QString& table)
    {
        if (upgrade.Open(m_office.Installation().MainConnectionString()) != 1)
            return false;
        upgrade.BeginTrans();
        testsupport::RunStatement(&upgrade, QStringLiteral("lock table %1 in access exclusive mode").arg(table));
        return true;
    }

    backoffice::BackOffice m_office{testsupport::Engine::PostgreSQL};
};

// The read waits for a table another session holds whole (an upgrade's
// ALTER TABLE); 取消 is pressed once it waits. The read ends there and
// then, long before the busy bound: cancelled, with no box, and the same
// connection reads for the next export once the table is free.
TEST_F(BackgroundReadTest, CancelStopsAReadWaitingOnTheServerAndKeepsItsConnection)
{
    CADODatabase upgrade;
    ASSERT_TRUE(HoldTable(upgrade, QStringLiteral("tbl_system_zhm")));
    std::optional<CancelOnceALockIsWaitedFor> cancel(m_office.Installation().MainConnectionString());
    ASSERT_TRUE(cancel->Watching());

    const CADODatabase* reader = nullptr;
    bool readOn = false;
    const ReadOutcome outcome = ReadOffUiThread(nullptr, QStringLiteral("正在导出……"), &g_mainGlobal,
                                                QStringLiteral("导出"), [&](CADODatabase& db, platform::LongTask&) {
                                                    reader = &db;
                                                    CADORecordset rs(&db);
                                                    rs.Open(QStringLiteral("select count(*) from tbl_system_zhm"));
                                                    readOn = true;
                                                });
    EXPECT_TRUE(cancel->Pressed());
    cancel.reset();
    upgrade.RollbackTrans();
    EXPECT_EQ(outcome, ReadOutcome::Cancelled);
    EXPECT_FALSE(readOn);
    EXPECT_TRUE(m_office.Boxes().Boxes().empty()) << m_office.Boxes().Boxes().front().text.toStdString();

    QString error;
    CGlobal::ReadConnection kept = g_mainGlobal.TakeReadConnection(error);
    ASSERT_TRUE(kept) << error.toStdString();
    EXPECT_EQ(kept.get(), reader);
    EXPECT_GE(testsupport::ReadCount(kept.get(), QStringLiteral("select count(*) from tbl_system_zhm")), 1);
}

// A print of a list whose result's read waits, behind its first page, for
// a server that holds its statement back: the print waits for the rows,
// and 取消 pressed while it waits ends it at once with no box and no file;
// once the server answers the result is read whole, and the next print
// prints it.
TEST_F(BackgroundReadTest, CancelEndsAPrintWaitingForItsListsRows)
{
    const QString direct = m_office.Installation().MainConnectionString();
    testsupport::PostgresProxy proxy(direct);
    ASSERT_EQ(g_mainGlobal.InitGlobal(proxy.ConnectionString()), 1);
    const QDateTime begin = testsupport::At("2026-05-10 09:00:00");
    const QDateTime end = testsupport::At("2026-05-11 09:00:00");
    CADODatabase* db = g_mainGlobal.GetConnection();
    db->RunInTransaction([&] {
        for (int i = 0; i < 2 * CDlgDybbYysr::kPageRows + 30; ++i)
            testsupport::RunStatement(db,
                                      QStringLiteral("insert into tbl_jz_kdjl (strkdh, dtkdsj, dtjzsj, nzdzt, ffkje, "
                                                     "fjzje, nxtlbIndex, nwtyj) values (?, ?, ?, 1, 10, 10, 1, 0)"),
                                      {QStringLiteral("W%1").arg(i, 4, 10, QLatin1Char('0')),
                                       begin.addSecs(60 * (i + 1)), begin.addSecs(60 * (i + 2))});
    });
    reports::ReportContext context;
    context.mainGlobal = &g_mainGlobal;
    context.programFolder = m_office.Installation().Folder();
    CDlgDybbYysr page(context);
    page.SetPeriod(begin, end);
    QTemporaryDir folder;
    {
        varnik::testing::ResultReadHold hold;
        page.OnQuery();
        testsupport::ShowFirstPages(&page);
        // The rest's statement, its bills with their numbers.
        proxy.Arm(testsupport::PostgresProxy::Fault::HoldBack, QStringLiteral("select b.*, s.strbhname from ("));
        hold.Release();
        // 取消 once the rest's statement is held, however late the read's
        // thread sends it: the print then waits for rows that cannot come.
        QTimer cancel;
        cancel.setInterval(5);
        QObject::connect(&cancel, &QTimer::timeout, [&proxy] {
            if (proxy.Struck() == 1)
                testsupport::PressLongTaskCancel();
        });
        cancel.start();
        platform::PrintCapture capture(folder.path());
        page.OnPrintReport();
        // Ended by 取消, not by the server's silence bound: the rest is still read.
        const auto* list = page.findChild<platform::ResultList*>();
        const platform::RowResult* rest = list ? list->Result() : nullptr;
        EXPECT_TRUE(rest && rest->GetState() == platform::RowResult::State::Reading);
    }
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    EXPECT_TRUE(m_office.Boxes().Boxes().empty()) << m_office.Boxes().Boxes().front().text.toStdString();

    // The result could not be whole before this: its rest is held still.
    EXPECT_EQ(proxy.Struck(), 1);
    proxy.Resume();
    page.WaitForQueryRead();
    platform::PrintCapture again(folder.path());
    page.OnPrintReport();
    EXPECT_EQ(again.Jobs().size(), 1u);
    EXPECT_TRUE(m_office.Boxes().Boxes().empty()) << m_office.Boxes().Boxes().front().text.toStdString();
    g_mainGlobal.InitGlobal(direct);
}

// 打印 while the read of its maker (制表人) meets a connection gone silent:
// 取消 ends the print at once, with no box and no file, the maker's
// statement still unanswered (a print that waited for it would end only
// with the silence bound, and fail saying so); once the network answers,
// the next print has its maker.
TEST_F(BackgroundReadTest, CancelEndsAPrintWhoseMakerMeetsASilentConnection)
{
    const QString direct = m_office.Installation().MainConnectionString();
    testsupport::PostgresProxy proxy(direct);
    ASSERT_EQ(g_mainGlobal.InitGlobal(proxy.ConnectionString()), 1);
    reports::ReportContext context;
    context.mainGlobal = &g_mainGlobal;
    context.programFolder = m_office.Installation().Folder();
    CDlgDybbYysr page(context);
    proxy.Arm(testsupport::PostgresProxy::Fault::Silence, QStringLiteral("select strdlzh"));
    QTemporaryDir folder;
    {
        QTimer cancel;
        cancel.setInterval(5);
        QObject::connect(&cancel, &QTimer::timeout, [&proxy] {
            if (proxy.Struck() == 1)
                testsupport::PressLongTaskCancel();
        });
        cancel.start();
        platform::PrintCapture capture(folder.path());
        page.OnPrintReport();
    }
    EXPECT_EQ(proxy.Struck(), 1);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    EXPECT_TRUE(m_office.Boxes().Boxes().empty()) << m_office.Boxes().Boxes().front().text.toStdString();

    proxy.Resume();
    platform::PrintCapture again(folder.path());
    page.OnPrintReport();
    ASSERT_EQ(again.Jobs().size(), 1u);
    EXPECT_TRUE(testsupport::PdfText(again.Jobs()[0].pdfPath).contains(QStringLiteral("制表人:admin")));
    EXPECT_TRUE(m_office.Boxes().Boxes().empty()) << m_office.Boxes().Boxes().front().text.toStdString();
    g_mainGlobal.InitGlobal(direct);
}

} // namespace
