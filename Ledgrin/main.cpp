#include <pages/LedgrinApp.h>

#include <Tablor/ADODatabase.h>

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
    CLedgrinApp app;
    if (!app.InitInstance(application.arguments().mid(1))) {
        app.ExitInstance();
        return 0;
    }
    const int code = application.exec();
    app.ExitInstance();
    return code;
}
