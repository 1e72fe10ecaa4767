#pragma once
// What the bill-edit dialogs take from the front desk: the venue kind, the
// business-day start, the account at the desk and the server's time.

#include <common/AppContext.h>
#include <Varnik/PressSeries.h>

#include <QDateTime>
#include <QString>

class CADODatabase;
class QDialog;

namespace billedits {

int CurrentVenueKind();
QString CurrentShiftStart();
int CurrentAccount();
// True when the account at the desk holds `right`.
bool HasRight(int right);
// The server's time (the member context's clock; the workstation's while
// it is closed). A read that fails throws CAdoError: a bill edit reads it
// through ReadStepTime.
QDateTime ServerNow();
CADODatabase& MainDatabase();

// What a bill edit's press series answered, told in a box of `owner`; true
// when the press posted (its own result to be told next). An edit found
// standing ends the dialog with IDOK, as one done now does: the bill is
// read again as it stands. A press that took nothing leaves it open.
bool PressAnswered(QDialog* owner, const PressAnswer& answer);

} // namespace billedits
