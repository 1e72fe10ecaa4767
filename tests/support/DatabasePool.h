#pragma once
// The test cluster's databases a test process copies from the run's
// prepared databases (PreparedInstallation.h), kept for the process's next
// test instead of being dropped: making and dropping a database makes the
// server write a checkpoint, which on a loaded machine costs a test more
// than what it tests. A database given back is brought back to what it
// held when it was copied, then handed to the next test that asks for a
// copy of the same original:
//  * every other session on it is ended first (as DROP ... WITH (FORCE)
//    ends them);
//  * a table whose rows (or their order) differ from the copy's is emptied
//    and filled again with the copy's rows, in their order, its triggers
//    not fired; every sequence is set back;
//  * a database whose definitions changed (a table, column, index,
//    trigger, function, rule, setting or constraint added, changed or
//    gone), which still holds a prepared transaction, or which cannot be
//    reached, is dropped instead, and the next test gets a new copy.
// An original with more rows than a small installation holds (a generated
// history) is copied and dropped per test as before. The databases still
// kept when the tests end are dropped then (DropKeptDatabaseCopies).

#include <QString>

namespace testsupport {

// A copy of the test cluster's database `original` for one test: a kept
// one brought back to the original's rows, else a new one. `server` is the
// cluster's connection string without a catalogue (PostgresServer()).
// The copy's name, or empty with the reason in `error`.
QString TakeDatabaseCopy(const QString& server, const QString& original, QString& error);

// Gives a copy TakeDatabaseCopy made back once its test is done with it:
// kept for the next test when it can be brought back, else dropped. Never
// fails the test.
void GiveDatabaseCopyBack(const QString& server, const QString& copy);

// Drops every copy kept: once the tests of the process have run.
void DropKeptDatabaseCopies();

} // namespace testsupport
