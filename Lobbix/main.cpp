#include <common/LobbixApp.h>

#include <platform/Application.h>
#include <platform/Fonts.h>

int main(int argc, char** argv)
{
    platform::Application application(argc, argv);
    platform::InstallFontSubstitutions();
    CLobbixApp app;
    if (!app.InitInstance(application.arguments().mid(1)))
        return 0;
    return application.exec();
}
