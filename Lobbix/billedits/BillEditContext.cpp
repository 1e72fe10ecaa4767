/*
 * Reads the bill-edit dialogs' surroundings afresh on each call from the application object and
 * the two database contexts, and turns a press series' answer into what the dialog does next.
 */
#include "BillEditContext.h"

#include <common/AppContext.h>
#include <common/LobbixApp.h>

#include <Tablor/ADORecordset.h>
#include <Varnik/Global.h>

#include <platform/Clock.h>
#include <platform/MessageBox.h>

#include <QDialog>

namespace billedits {

int CurrentVenueKind()
{
    const CLobbixApp* app = AfxGetLobbixApp();
    // Without an application object the kind is 0 and, below, the shift start is empty.
    return app ? app->m_nVenueKind : 0;
}

QString CurrentShiftStart()
{
    const CLobbixApp* app = AfxGetLobbixApp();
    return app ? app->m_strShiftStart : QString();
}

int CurrentAccount()
{
    return g_mainGlobal.m_nzhindex;
}

bool HasRight(int right)
{
    return g_mainGlobal.GetUserPodedom(g_mainGlobal.m_nzhindex, right) == 1;
}

QDateTime ServerNow()
{
    QDateTime now = platform::WorkstationNow();
    g_memberGlobal.GetServerDate(now);
    return now;
}

CADODatabase& MainDatabase()
{
    return *g_mainGlobal.GetConnection();
}

bool PressAnswered(QDialog* owner, const PressAnswer& answer)
{
    if (!answer.told.isEmpty())
        MessageBox(owner, answer.told, QStringLiteral("提示"), MB_OK);
    switch (answer.step) {
    case PressAnswer::Step::Pressed: return true;
    // Nothing was taken: the dialog stays as it is.
    case PressAnswer::Step::EarlierNotKnown:
    case PressAnswer::Step::SameNotTaken: return false;
    case PressAnswer::Step::EarlierStands:
    case PressAnswer::Step::ChangedNotTaken: break;
    }
    // Both steps that break out of the switch end the dialog here. The caller still gets false, so
    // it tells no result of its own.
    owner->done(IDOK);
    return false;
}

} // namespace billedits
