#pragma once
// Reads the plans of recorded statements on a venue's database and finds
// every whole read of a table that grows with the venue's age: SQLite's
// EXPLAIN QUERY PLAN, and on PostgreSQL the plan the planner really picks
// with its own costs (EXPLAIN with the statement's values). The tests'
// plan guard and the benches on generated histories both use it.

#include <Tablor/StatementObserver.h>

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

} // namespace venuehistory
