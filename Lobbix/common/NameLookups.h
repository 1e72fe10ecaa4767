#pragma once
// Display names of a bill's guest kind, of a room rate mode and of the
// operator a posting records.

#include <QString>

class CADODatabase;

namespace lobbix {

// The guest-kind name of a bill's nlblx: 0 "散客", 1 "团队", 2 "协议",
// 3 "常住", 4 "签单", any other value "自用"; empty for venue kind 0.
QString GuestTypeName(int venueKind, int code);

// The name of a rate mode nfs: -2 "24小时房", -1 "钟点房", else the name of
// that type of the venue kind in tbl_base_leixing (empty when there is no
// such row, without a database, or when the query failed after showing its
// error); empty for venue kind 0, without a query.
QString RoomTypeName(CADODatabase* database, int venueKind, int mode);

// The login name a posting records for `account`: `given` when it is not
// empty, else the account's strdlzh read on `main`, the posting's own
// connection (CGlobal::ReadOperatorName; empty for no such account). A
// read that fails throws CAdoError, so it stops the posting.
QString OperatorNameOf(CADODatabase& main, int account, const QString& given);

} // namespace lobbix
