#include <common/LobbixApp.h>

#include <Tablor/ADODatabase.h>

#include <platform/Application.h>
#include <platform/Fonts.h>
#include <platform/MessageBox.h>

int main(int argc, char** argv)
{
    platform::Application application(argc, argv);
    platform::InstallQtTranslations();
    platform::InstallMessageBoxReporter();
    platform::Application::AddEscapeCleanup(&CADODatabase::RollbackAllTransactions);
    platform::InstallFontSubstitutions();
    CLobbixApp app;
    if (!app.InitInstance(application.arguments().mid(1)))
        return 0;
    return application.exec();
}
