/*
 * Starts Qt, installs its translations, then reads settings before the run.
 */
#include "FetchelApp.h"

#include <platform/Application.h>

int main(int argc, char** argv)
{
    platform::Application application(argc, argv);
    platform::InstallQtTranslations();
    CFetchelApp app;
    app.ReadSettings();
    return app.Run();
}
