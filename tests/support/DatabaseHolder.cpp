/*
 * Runs a helper process that locks a SQLite database and follows the lock through its standard
 * output: a line "held" once it is taken, "released" when it is let go. ReturnsWhileHeld joins the
 * pieces: it shortens the busy wait, starts the holder, runs the caller's code and asks at once
 * whether the lock is still there. Both classes undo their effect in their destructors, so an
 * early return needs no cleanup.
 */
#include "DatabaseHolder.h"

#include <Tablor/ConnectionString.h>

#include <platform/AppDir.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

namespace testsupport {

namespace {

// With Data Source "/tmp/a" and Initial Catalog "shop" this gives "/tmp/a/shop.db"; an unreadable
// string gives an empty path.
QString SqliteFileOf(const QString& connectionString)
{
    const auto settings = tablor::ConnectionString::Parse(connectionString);
    if (!settings)
        return {};
    QString folder = settings->Value(QStringLiteral("Data Source")).trimmed();
    if (folder.isEmpty())
        folder = platform::AppDir();
    return QDir(folder).filePath(settings->Value(QStringLiteral("Initial Catalog")).trimmed() + QStringLiteral(".db"));
}

// Generous for a loaded machine; a held lock is announced within milliseconds.
constexpr int kProcessWaitMs = 60000;

} // namespace

SqliteDatabaseHolder::SqliteDatabaseHolder(const QString& connectionString, int milliseconds)
    : m_process(std::make_unique<QProcess>())
{
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->start(QCoreApplication::applicationDirPath() + QStringLiteral("/SqliteDatabaseHolder"),
                     {SqliteFileOf(connectionString), QString::number(milliseconds)});
    if (!m_process->waitForStarted(kProcessWaitMs)) {
        ADD_FAILURE() << "SqliteDatabaseHolder did not start: " << m_process->errorString().toStdString();
        return;
    }
    // Output may arrive in pieces, so this waits for a whole line; it also stops when the process
    // ends or stays silent for the full wait.
    while (!m_process->canReadLine() && m_process->waitForReadyRead(kProcessWaitMs)) {
    }
    m_holding = m_process->readLine().trimmed() == "held";
    if (!m_holding)
        ADD_FAILURE() << "SqliteDatabaseHolder could not hold the database";
}

SqliteDatabaseHolder::~SqliteDatabaseHolder()
{
    Release();
}

bool SqliteDatabaseHolder::StillHolding()
{
    if (!m_holding || m_released)
        return false;
    // A wait of 0 takes in what has already arrived without blocking.
    m_process->waitForReadyRead(0);
    while (m_process->canReadLine())
        if (m_process->readLine().trimmed() == "released")
            m_released = true;
    return !m_released && m_process->state() != QProcess::NotRunning;
}

void SqliteDatabaseHolder::Release()
{
    if (m_process->state() == QProcess::NotRunning)
        return;
    // The end of its input ends the hold.
    m_process->closeWriteChannel();
    if (!m_process->waitForFinished(kProcessWaitMs)) {
        m_process->kill();
        m_process->waitForFinished();
    }
}

BusyWaitForTest::BusyWaitForTest(int attemptMilliseconds, int totalMilliseconds)
    : m_before(tablor::DatabaseBusyWait())
{
    tablor::SetDatabaseBusyWait({attemptMilliseconds, totalMilliseconds});
}

BusyWaitForTest::~BusyWaitForTest()
{
    tablor::SetDatabaseBusyWait(m_before);
}

bool ReturnsWhileHeld(const QString& connectionString, const std::function<void()>& posting)
{
    // The hold lasts 4000 ms: code that gives up after 2000 ms in all finds it in place, two such
    // waits in a row do not.
    constexpr int kTotal = 2000;
    const BusyWaitForTest busyWait(400, kTotal);
    SqliteDatabaseHolder holder(connectionString, 2 * kTotal);
    if (!holder.Holding())
        return false;
    posting();
    const bool held = holder.StillHolding();
    holder.Release();
    return held;
}

} // namespace testsupport
