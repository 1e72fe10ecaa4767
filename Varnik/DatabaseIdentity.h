#pragma once
// The identity each of the suite's databases holds: a GUID in its
// tbl_system_Identity, written once, by the first program that opens the
// database. It tells a database by what it is, whatever host name,
// address, port, forwarder or SSL mode reaches the server, or whatever link
// or path reaches the SQLite folder; the workstation's record of presses
// (PressRecord.h) names the databases by it.

#include <Varnik/VarnikExport.h>

#include <QString>

class CADODatabase;

namespace varnik {

// The identity of the database `db` is open on: read once for the open
// connection and kept (an Open on another string reads it again), made when
// the database holds none yet (two programs making it at once agree on
// one; never inside a transaction). Throws CAdoError when it cannot be read
// or made: that is no identity.
VARNIK_EXPORT QString DatabaseIdentity(CADODatabase& db);

} // namespace varnik
