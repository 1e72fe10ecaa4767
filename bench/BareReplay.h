#pragma once
// The fair bare baseline of a screen: the very statements the screen ran
// (recorded through the data layer's statement observer), run again in the
// same order on the same database with the engine's C API, each text
// prepared once for the life of the replay, every cell of every row read
// into a text (Run), or streamed by a client that reads each row into
// nothing but what it needs (Stream), the baseline of a read-through. What
// the screen adds beyond that is the suite's own cost.

#include <QString>
#include <QVariantList>

#include <Tablor/StatementObserver.h>

#include <memory>
#include <vector>

// libpq's session (libpq-fe.h), for the bare clients.
typedef struct pg_conn PGconn;

namespace venuehistory {

using Statement = tablor::RecordedStatement;

// Records every statement run while it lives.
using StatementLog = tablor::StatementRecorder;

class BareReplay {
public:
    // A connection of its own to the database `connection` names (the
    // suite's connection-string form); Ready() tells whether it opened.
    explicit BareReplay(const QString& connection);
    ~BareReplay();
    BareReplay(const BareReplay&) = delete;
    BareReplay& operator=(const BareReplay&) = delete;

    bool Ready() const;
    // True on PostgreSQL, whose planner picks its plan by the tables' sizes.
    bool OnPostgres() const;
    // Runs `statements` in order, the transaction commands among them as the
    // data layer ran them; the number of cells read. A statement the engine
    // refuses counts nothing and the replay goes on.
    qint64 Run(const std::vector<Statement>& statements);
    // Runs `statements` in order as a client that takes each row in as the
    // engine gives it (PostgreSQL's single-row mode, SQLite's steps) into
    // nothing but what the row needs: every cell's bytes copied into one
    // row buffer, used again for every row. The number of cells read.
    qint64 Stream(const std::vector<Statement>& statements);
    // Runs a statement without values and reads nothing (BEGIN, ROLLBACK).
    void Command(const char* sql);

    // What one run of a statement read, in the engine's own measure.
    struct Reading {
        // SQLite: the steps of its virtual machine (a few for every row it
        // visits, through an index or not); PostgreSQL: the rows the scans
        // of the plan it ran read (EXPLAIN ANALYZE), those its conditions
        // then dropped included. -1 when the engine refused the statement.
        qint64 work = -1;
        QString plan; // the plan that run had, for a reader
    };
    // Runs `statement` once in a transaction of its own, rolled back after
    // it, so what it writes is not kept, and tells what it read. With
    // `throughIndexes`, PostgreSQL's planner takes no sequential scan where
    // any other path serves (what the statement needs through its indexes);
    // SQLite plans as it does without it.
    Reading Measure(const Statement& statement, bool throughIndexes = false);
    // The rows `table` holds; -1 when it cannot be counted.
    qint64 CountRows(const QString& table);

private:
    struct Engine;
    std::unique_ptr<Engine> m_engine;
};

// A bare libpq session to the PostgreSQL database `connection` names (the
// suite's connection-string form), with the server `options` given (null:
// none); PQstatus tells whether it opened. The caller PQfinishes it.
PGconn* ConnectBarePostgres(const QString& connection, const char* options = nullptr);

// The file of the SQLite database `connection` names.
QString SqliteFileOf(const QString& connection);

// The main database `connection` names made anew and empty (on PostgreSQL
// the one there dropped first); false when it could not be made.
bool MakeEmptyMainDatabase(const QString& connection, bool postgres);

} // namespace venuehistory
