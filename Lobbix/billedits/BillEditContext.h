#pragma once
// What the bill-edit dialogs take from the front desk: the venue kind, the
// business-day start, the account at the desk and the server's time.

#include <QDateTime>
#include <QString>

class CADODatabase;

namespace billedits {

int CurrentVenueKind();
QString CurrentShiftStart();
int CurrentAccount();
// True when the account at the desk holds `right`.
bool HasRight(int right);
// The server's time; invalid when it cannot be read (the read has shown why).
QDateTime ServerNow();
CADODatabase& MainDatabase();

} // namespace billedits
