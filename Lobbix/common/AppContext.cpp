#include "AppContext.h"

#include "LobbixApp.h"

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

int CurrentVenueKind()
{
    const CLobbixApp* app = AfxGetLobbixApp();
    return app ? app->m_nVenueKind : 0;
}

bool CurrentAccountHasRight(int right)
{
    return g_mainGlobal.GetUserPodedom(g_mainGlobal.m_nzhindex, right) == 1;
}
