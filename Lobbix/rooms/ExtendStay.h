#pragma once
// Extending the stay of an occupied guest room by whole days: the planned
// end (dtjssj) of the room's open usage row moves later. Nothing else
// changes: no charge is posted and nothing is logged. Widget-free.

#include <platform/AmountParser.h>

#include <QString>

class CADODatabase;

enum class ExtendStayOutcome {
    Extended,
    NoRoom,   // no such room of the venue kind (told nothing)
    NotInUse, // "该房间没有使用，不能续房"
    Hourly,   // "该房间为钟点房，不能续房"
    Failed,   // a database error
};

namespace extendstay {

// The days field "续房天数": whole days, 0 to ten years. A negative count is
// in the field so that the dialog says "请正确填写续房天数" for it.
const money::AmountField& DaysField();

// Whether the room's stay can be extended: an occupied room of the venue
// kind with an open usage row on its bill that is not an hourly room.
ExtendStayOutcome Check(CADODatabase& db, int venueKind, const QString& room);

// Adds `days` whole days to the planned end of the room's open usage row,
// the time of day kept. Checks the room again first and changes nothing
// unless it passes; the row changes only while it is still open. With
// Failed, `failure` receives the database's text.
ExtendStayOutcome Extend(CADODatabase& db, int venueKind, const QString& room, int days, QString* failure = nullptr);

} // namespace extendstay
