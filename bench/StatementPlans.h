#pragma once
// Reads the plans of recorded statements on a venue's database and finds
// every whole read of a table that grows with the venue's age: SQLite's
// EXPLAIN QUERY PLAN, and on PostgreSQL the plan the planner really picks
// with its own costs (EXPLAIN with the statement's values). A plan can
// also search an index and still read the history, when most rows share
// the value it searches (an item's name): so it also measures what each
// statement reads on two venues of one shape and different ages, and finds
// those that read more on the older one. The tests' plan guard and the
// benches on generated histories both use it.

#include <Tablor/StatementObserver.h>

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

class CADODatabase;

namespace venuehistory {

// The tables of the main and the member database that grow with the
// venue's age (bills, lines, stays, payments, log, stock, reservations,
// technician services, print jobs, the earlier hand-tag tables, members and
// their movements), lower case.
const QStringList& GrowingTables();

// The partial indexes that hold only what is open now (Schemore's indexes
// over open rows), lower case: reading one whole reads no history.
const QStringList& OpenRowIndexes();

struct FullRead {
    QString sql;   // the statement as the code runs it
    QString table; // the growing table it reads whole
    QString plan;  // the engine's plan, for the failure message
};

// Statements of `statements` whose plan on `db` reads a growing table whole
// (a sequential scan, or a walk through a whole index of the history).
// Only reading statements are explained (select, update, delete, insert ...
// select); `allowed` lists statement texts that may scan. A statement the
// engine cannot explain is reported with the engine's text as its plan.
std::vector<FullRead> FullReads(CADODatabase& db, const std::vector<tablor::RecordedStatement>& statements,
                                const QStringList& allowed = {});

// Each statement text once, with its first values, in the order first run.
std::vector<tablor::RecordedStatement> Distinct(const std::vector<tablor::RecordedStatement>& statements);

// One line per full read.
std::string Describe(const std::vector<FullRead>& reads);

// What one statement read on a venue (BareReplay::Measure).
struct StatementWork {
    QString sql;
    qint64 work = 0; // SQLite: its virtual machine's steps; PostgreSQL: the rows its scans read
    QString plan;
    // The same through its indexes (PostgreSQL without sequential scans
    // where another path serves; elsewhere as `work`); -1 when not measured.
    qint64 indexedWork = -1;
    QString indexedPlan;
    qint64 history = 0; // the rows of the growing tables it names, on that venue
};

// Runs each reading statement of `statements` that names a growing table
// once more on the database `connection` names (each in a transaction that
// is rolled back) and measures what it read, with the planner's own plan
// and through its indexes, and the rows of the growing tables it names;
// `allowed` lists statement texts left out. A statement the engine refuses
// is left out.
std::vector<StatementWork> MeasureWork(const QString& connection, const std::vector<tablor::RecordedStatement>& statements,
                                       const QStringList& allowed = {});

struct GrowingRead {
    QString sql;
    qint64 younger = 0; // what it read on the younger venue
    qint64 older = 0;   // and on the older one
    QString plan;       // its plan on the older one
    QString youngerPlan; // and on the younger one, when it differs
};

// The most a statement may read more on the older venue for each row the
// older venue's history holds more, whatever it read on the younger one: a
// statement of one day or one bill reads as much at any age (or a day's
// rows where the other venue's plan read a page).
inline constexpr double kGrowthPerHistoryRow = 0.1;

// What a read must grow by on the older venue before it counts as a walk of
// the history: a few rows more are a fuller bill or day at any age, and a
// walk grows as the history does, so its growth is at least half the
// history's (a day 30 % fuller beside a history 67 % larger is no walk).
inline constexpr qint64 kHistoryWalkLeastRows = 50;
inline constexpr double kHistoryWalkShareOfGrowth = 0.5;

// The statements of `older` that read more than they did in `younger`, a
// venue of the same shape and fewer days (or members), as a walk of the
// history reads: about as much per row of history on both venues, however
// small a share of it (every line of one item through the item's index),
// once it grows by more than a fuller bill or day would; or by more than
// kGrowthPerHistoryRow of each row the growing tables they name hold more
// there. On each venue a statement counts what its cheaper reading read,
// with the planner's own plan or through its indexes: what a
// plan reads depends on the sizes it was picked for (a scan of a small
// table reads more than a walk of the older venue's index, which reads the
// history; a small growing table is scanned whole at any age of a test's
// venue). Statements run on one venue only are not compared.
std::vector<GrowingRead> GrowingReads(const std::vector<StatementWork>& younger,
                                      const std::vector<StatementWork>& older);

// One line per growing read.
std::string Describe(const std::vector<GrowingRead>& reads);

// A PostgreSQL plan node and its children in one line:
// "Hash Join(Seq Scan tbl_a, Hash(Index Scan tbl_b ix_b))".
QString PostgresPlanSteps(const QJsonObject& node);

} // namespace venuehistory
