/*
 * Gives the settled-bill screens their desk values; without an application object the venue kind
 * is 0 and the settings path has no folder in front.
 */
#include "BillsDesk.h"

#include <common/AppContext.h>
#include <common/LobbixApp.h>

#include <Varnik/Global.h>

#include <platform/Clock.h>
#include <platform/Profile.h>

namespace bills {

CLobbixApp* Desk()
{
    return AfxGetLobbixApp();
}

int VenueKind()
{
    const CLobbixApp* app = Desk();
    return app ? app->m_nVenueKind : 0;
}

QDateTime ServerTime()
{
    // Starts as the workstation's time, which stands when GetServerDate leaves it as it is.
    QDateTime now = platform::WorkstationNow();
    g_memberGlobal.GetServerDate(now);
    return now;
}

int PrintSetting(const QString& key, int defaultValue)
{
    const CLobbixApp* app = Desk();
    const QString path = (app ? app->m_strAppDir : QString()) + QStringLiteral("/kflbdjprint.ini");
    return GetPrivateProfileInt(QStringLiteral("SYSTEM"), key, defaultValue, path);
}

QDateTime WorkstationNow()
{
    return platform::WorkstationNow();
}

} // namespace bills
