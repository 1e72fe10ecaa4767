/*
 * Answers from the suite's globals at the moment of the call and keeps no copy of its own.
 */
#include "FrontDeskContext.h"

#include <common/AppContext.h>
#include <common/LobbixApp.h>

#include <Varnik/Global.h>

#include <platform/Clock.h>

namespace frontdesk {

int VenueKind()
{
    return CurrentVenueKind();
}

QDateTime ServerNow()
{
    // Preset with the workstation's time, which stays the answer when GetServerDate does not
    // overwrite it.
    QDateTime now = platform::WorkstationNow();
    g_memberGlobal.GetServerDate(now);
    return now;
}

int Account()
{
    return g_mainGlobal.m_nzhindex;
}

bool HasRight(int right)
{
    return CurrentAccountHasRight(right);
}

CADODatabase& MainDb()
{
    return *g_mainGlobal.GetConnection();
}

PostingContext Context(const QDateTime& now)
{
    return {VenueKind(), Account(), QString(), now};
}

} // namespace frontdesk
