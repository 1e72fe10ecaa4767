#include <pages/LedgrinApp.h>

#include <Tablor/ADODatabase.h>

#include <platform/AbandonedWork.h>
#include <platform/Application.h>
#include <platform/Fonts.h>
#include <platform/MessageBox.h>

int main(int argc, char** argv)
{
    platform::Application application(argc, argv);
    platform::InstallQtTranslations();
    platform::InstallMessageBoxReporter();
    platform::Application::AddEscapeCleanup(&CADODatabase::RollbackThreadTransactions);
    platform::InstallFontSubstitutions();
    int code = 0;
    {
        CLedgrinApp app;
        if (!app.InitInstance(application.arguments().mid(1))) {
            app.ExitInstance();
            return 0;
        }
        code = application.exec();
        app.ExitInstance();
    }
    // A list's read let go while waiting on a silent server must not meet the clean-up.
    return platform::EndProcess(code);
}
