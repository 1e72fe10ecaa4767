#include "FetchelApp.h"

#include <platform/Application.h>

int main(int argc, char** argv)
{
    platform::Application application(argc, argv);
    CFetchelApp app;
    app.ReadSettings();
    return app.Run();
}
