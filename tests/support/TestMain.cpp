// Test entry: an offscreen application whose dispatch catches escaped
// errors as the programs' does (the data libraries' reports become message
// boxes a MessageBoxScript records, and open transactions are rolled back),
// and a workstation clock that only records.

#include "CaseResults.h"
#include "DatabasePool.h"
#include "TestSupport.h"

#include <Tablor/ADODatabase.h>

#include <platform/AbandonedWork.h>
#include <platform/Application.h>
#include <platform/Clock.h>
#include <platform/MessageBox.h>
#include <platform/PasswordHash.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// The tests' temporary folders (installations, SQLite databases, files)
// go on a memory file system where the machine has one that runs programs,
// unless TMPDIR names another: thousands of SQLite tests then never wait
// for a busy disk to sync. Programs the tests start inherit it.
void UseMemoryForTemporaryFolders()
{
    if (qEnvironmentVariableIsSet("TMPDIR"))
        return;
    const char* const memory = "/dev/shm";
    struct statfs system {};
    struct statvfs flags {};
    if (::statfs(memory, &system) != 0 || system.f_type != TMPFS_MAGIC || ::statvfs(memory, &flags) != 0
        || (flags.f_flag & (ST_RDONLY | ST_NOEXEC)) != 0 || ::access(memory, W_OK | X_OK) != 0)
        return;
    qputenv("TMPDIR", memory);
}

} // namespace

int main(int argc, char** argv)
{
    UseMemoryForTemporaryFolders();
    // Program files refused are recorded in a folder of the run's own,
    // which the programs and helpers the tests start share, never in the
    // account's.
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "qt.qpa.*=false");
    ::testing::InitGoogleTest(&argc, argv);
    testsupport::RecordCaseResults();
    // The stored hashes of the tests' accounts and members need not resist
    // guessing; at the full cost every login of the suite takes a fifth of a second.
    platform::UseLeastPasswordHashCostForTests();
    int code = 0;
    {
        platform::Application app(argc, argv);
        // Of this process alone: the sessions it opens carry it as their
        // application_name, which a count of its own sessions looks for.
        app.setApplicationName(QStringLiteral("SuiteTests-%1").arg(QCoreApplication::applicationPid()));
        platform::InstallMessageBoxReporter();
        platform::Application::AddEscapeCleanup(&CADODatabase::RollbackThreadTransactions);
        platform::ReplaceWorkstationClockSetter(
            [](const QDateTime& moment) { testsupport::RecordedClockSettings().push_back(moment); });
        code = RUN_ALL_TESTS();
        testsupport::DropKeptDatabaseCopies();
    }
    // Removed here: the end below may skip the destructors.
    state.remove();
    // As the programs end: a read a test let go that still waits on its
    // server must not meet the clean-up.
    return platform::EndProcess(code);
}
