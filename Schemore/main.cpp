/*
 * Starts the application, registers a cleanup that rolls back the thread's open transactions, and
 * runs the schema dialog until it is closed.
 */
#include <Schemore/SchemoreDlg.h>

#include <Tablor/ADODatabase.h>

#include <platform/Application.h>
#include <platform/MessageBox.h>

int main(int argc, char** argv)
{
    platform::Application app(argc, argv);
    platform::InstallQtTranslations();
    platform::InstallMessageBoxReporter();
    platform::Application::AddEscapeCleanup(&CADODatabase::RollbackThreadTransactions);
    app.setApplicationName(QStringLiteral("Schemore"));
    CSchemoreDlg dialog;
    dialog.exec();
    return 0;
}
