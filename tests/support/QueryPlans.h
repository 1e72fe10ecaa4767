#pragma once
// A guard against statements that read a whole table that grows with the
// venue's age: record the statements a screen's function runs (through the
// data layer's statement observer), then read each one's plan on the same
// database (SQLite EXPLAIN QUERY PLAN; PostgreSQL EXPLAIN with sequential
// reads priced out, so an index is taken whenever one serves) and report
// every full read of a growing table.

#include <Tablor/ADODatabase.h>

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <Tablor/StatementObserver.h>

#include <functional>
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

// The tables of the main and the member database that grow with the
// venue's age (bills, lines, stays, payments, log, stock, reservations,
// technician services, print jobs, the earlier hand-tag tables, members and
// their movements), lower case.
const QStringList& GrowingTables();

struct FullRead {
    QString sql;   // the statement as the code runs it
    QString table; // the growing table it reads whole
    QString plan;  // the engine's plan, for the failure message
};

// Statements of `statements` whose plan on `db` reads a growing table whole.
// Only reading statements are explained (select, update, delete, insert ...
// select); `allowed` lists statement texts that may scan (each with its
// reason beside it where it is written). A statement the engine cannot
// explain is reported with the engine's text as its plan.
std::vector<FullRead> FullReads(CADODatabase& db, const std::vector<RecordedStatement>& statements,
                                const QStringList& allowed = {});

// Records the statements `screen` runs, then explains them as FullReads
// does. A screen that runs no statement fails the test.
std::vector<FullRead> WholeReadsOf(CADODatabase& db, const std::function<void()>& screen,
                                   const QStringList& allowed = {});

// One line per full read, for a failure message.
std::string Describe(const std::vector<FullRead>& reads);

} // namespace testsupport
