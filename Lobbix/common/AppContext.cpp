#include "AppContext.h"

#include <Varnik/Global.h>

CGlobal g_mainGlobal;
CGlobal g_memberGlobal;

namespace {
CLobbixApp* g_currentApp = nullptr;
}

CLobbixApp* AfxGetLobbixApp()
{
    return g_currentApp;
}

void SetCurrentLobbixApp(CLobbixApp* app)
{
    g_currentApp = app;
}
