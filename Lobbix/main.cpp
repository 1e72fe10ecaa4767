#include <common/LobbixApp.h>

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
        CLobbixApp app;
        if (!app.InitInstance(application.arguments().mid(1)))
            return 0;
        code = application.exec();
    }
    // A pay-TV import or a list's read left waiting on its server must not meet the clean-up.
    return platform::EndProcess(code);
}
