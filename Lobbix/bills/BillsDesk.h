#pragma once
// What the settled-bill screens read of the desk they run on: the
// application's settings, the server's clock, the operator's login name
// and the print settings file.

#include <QDateTime>
#include <QString>

class CLobbixApp;

namespace bills {

CLobbixApp* Desk();
int VenueKind();
// The server's time (the member context's clock, as the suite reads it);
// the workstation's when the server cannot be read.
QDateTime ServerTime();
// Login name of the operator at the desk.
QString OperatorName();
// An integer of section SYSTEM of kflbdjprint.ini in the program folder.
int PrintSetting(const QString& key, int defaultValue);
// The workstation's clock: the query dialogs' default periods follow it.
QDateTime WorkstationNow();

} // namespace bills
