// Test entry: an offscreen application whose dispatch catches escaped
// errors as the programs' does (the data libraries' reports become message
// boxes a MessageBoxScript records, and open transactions are rolled back),
// and a workstation clock that only records.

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

int main(int argc, char** argv)
{
    // Program files refused are recorded in a folder of the run's own,
    // which the programs and helpers the tests start share, never in the
    // account's.
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "qt.qpa.*=false");
    ::testing::InitGoogleTest(&argc, argv);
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
    }
    // Removed here: the end below may skip the destructors.
    state.remove();
    // As the programs end: a read a test let go that still waits on its
    // server must not meet the clean-up.
    return platform::EndProcess(code);
}
