#include "FrontDeskContext.h"

#include <common/AppContext.h>
#include <common/LobbixApp.h>

#include <Varnik/Global.h>

namespace frontdesk {

int VenueKind()
{
    const CLobbixApp* app = AfxGetLobbixApp();
    return app ? app->m_nVenueKind : 0;
}

QDateTime ServerNow()
{
    QDateTime now = QDateTime::currentDateTime();
    g_memberGlobal.GetServerDate(now);
    return now;
}

int Account()
{
    return g_mainGlobal.m_nzhindex;
}

QString LoginName()
{
    return g_mainGlobal.GetSystemUserName(g_mainGlobal.m_nzhindex);
}

bool HasRight(int right)
{
    return g_mainGlobal.GetUserPodedom(g_mainGlobal.m_nzhindex, right) == 1;
}

CADODatabase& MainDb()
{
    return *g_mainGlobal.GetConnection();
}

PostingContext Context(const QDateTime& now)
{
    return {VenueKind(), Account(), LoginName(), now};
}

} // namespace frontdesk
