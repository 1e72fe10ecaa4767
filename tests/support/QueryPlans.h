#pragma once
// A guard against statements that read a whole table that grows with the
// venue's age: record the statements a screen's function runs (through the
// data layer's statement observer), then read each one's plan on the same
// database (SQLite EXPLAIN QUERY PLAN; on PostgreSQL the plan the planner
// picks with its own costs, so the history must be large enough and
// analysed for a whole read to be chosen where no index serves) and report
// every full read of a growing table. A search on an index whose value most
// rows share reads the history too: so each statement is also run once more
// and what it read measured, on two venues of different ages, and one that
// reads more on the older venue is reported.

#include <Installation.h>

#include <bench/StatementPlans.h>
#include <bench/VenueHistory.h>

#include <Tablor/ADODatabase.h>

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <Tablor/StatementObserver.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace testsupport {

using RecordedStatement = tablor::RecordedStatement;

// Records every statement run while it lives (one at a time).
class StatementRecording : public tablor::StatementRecorder {
public:
    // The statements recorded so far, each text once (with its first values).
    std::vector<RecordedStatement> Distinct() const;
};

using venuehistory::Describe;
using venuehistory::FullRead;
using venuehistory::FullReads;
using venuehistory::GrowingTables;

// Records the statements `screen` runs, then explains them as FullReads
// does. A screen that runs no statement fails the test.
std::vector<FullRead> WholeReadsOf(CADODatabase& db, const std::function<void()>& screen,
                                   const QStringList& allowed = {});

using venuehistory::GrowingRead;
using venuehistory::GrowingReads;
using venuehistory::MeasureWork;
using venuehistory::StatementWork;

// What a screen's statements read on one venue.
struct ScreenReading {
    std::vector<FullRead> wholeReads; // the whole reads of growing tables in their plans
    std::vector<StatementWork> work;  // what each read when run once more
};

// Records the statements `screen` runs on `db`, the database `connection`
// names, then explains them as FullReads does and measures them as
// MeasureWork does. A screen that runs no statement fails the test.
ScreenReading ReadScreen(CADODatabase& db, const QString& connection, const std::function<void()>& screen,
                         const QStringList& allowed = {});

// The installation step that writes the history of `shape` into a made
// installation (venuehistory::Generate) with the SQLite statistics
// `statistics` (venuehistory::SetStatistics); installations of one shape and
// statistics share one generated history.
InstallationStep GeneratedHistory(const venuehistory::HistoryShape& shape,
                                  venuehistory::SqliteStatistics statistics = venuehistory::SqliteStatistics::None);

// The database the plans are read on: SQLite as an installation has its
// file, without statistics, or analysed as the schema tool leaves it; and
// PostgreSQL, analysed as its server keeps it.
struct PlanDatabase {
    Engine engine;
    venuehistory::SqliteStatistics statistics = venuehistory::SqliteStatistics::None;
};

// Every engine, SQLite both without statistics and analysed.
std::vector<PlanDatabase> PlanDatabases();
// The database's name in a test case's name ("SQLiteAnalysed").
std::string DatabaseName(const PlanDatabase& database);
void PrintTo(const PlanDatabase& database, std::ostream* out);

} // namespace testsupport
