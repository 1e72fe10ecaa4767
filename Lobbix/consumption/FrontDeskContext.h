#pragma once
// What the consumption, shop and technician screens read of the front
// desk: the venue kind, the clock, the operator and his rights.

#include <consumption/ConsumptionPosting.h>

#include <QDateTime>
#include <QString>

class CADODatabase;

namespace frontdesk {

// Caption of the screens' messages.
inline const QString kPrompt = QStringLiteral("提示");

int VenueKind();
// The member database's clock (the workstation's while it is closed). A
// read that fails throws CAdoError (a step reads it through ReadStepTime).
QDateTime ServerNow();
// The logged-in account; its login name is read by each posting.
int Account();
bool HasRight(int right);
// The main database.
CADODatabase& MainDb();
// Who posts now: venue kind, account and `now`; the posting reads the login.
PostingContext Context(const QDateTime& now);

} // namespace frontdesk
