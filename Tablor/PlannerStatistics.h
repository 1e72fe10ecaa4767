#pragma once
// The statistics the engine's planner chooses its plans by. SQLite keeps
// none unless the program gathers them, and without them it may take an
// index on a column most rows share for one on a bill's number; PostgreSQL's
// server gathers its own.

#include <Tablor/TablorExport.h>

class CADODatabase;

namespace tablor {

// Brings the planner's statistics up to date where the engine leaves that
// to the program, as the engine advises for a connection that lives long:
// SQLite analyses each table this connection has read that has none yet or
// has grown many times over since (each from a sample of its rows, so it
// takes moments however old the venue); on PostgreSQL nothing is done. Run
// outside a transaction, at a moment the staff expect a wait. False when
// the engine could not do it now (another workstation writing, say); it is
// tried again the next time.
TABLOR_EXPORT bool RefreshPlannerStatistics(CADODatabase& database);

} // namespace tablor
