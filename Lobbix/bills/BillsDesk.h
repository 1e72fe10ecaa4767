#pragma once
// What the settled-bill screens read of the desk they run on: the
// application's settings, the server's clock and the print settings file.
// The operator's login name is read by the posting or the read it is part
// of (CGlobal::ReadOperatorName, PrintOperatorName).

#include <QDateTime>
#include <QString>

class CLobbixApp;

namespace bills {

CLobbixApp* Desk();
int VenueKind();
// The server's time (the member context's clock, as the suite reads it);
// the workstation's while that context is closed. A read that fails throws
// CAdoError (a step reads it through ReadStepTime or ReadPrintTime).
QDateTime ServerTime();
// An integer of section SYSTEM of kflbdjprint.ini in the program folder.
int PrintSetting(const QString& key, int defaultValue);
// The workstation's clock: the query dialogs' default periods follow it.
QDateTime WorkstationNow();

} // namespace bills
