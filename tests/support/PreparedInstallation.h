#pragma once
// Installations made once per test run and copied for each test. The first
// test that asks for a setup makes it with the schema tool's own code in a
// folder of the run (and, on PostgreSQL, in two databases nobody connects
// to afterwards); every test then gets a copy: the folder's files with their
// permissions, the settings file naming the copy's folder and databases, and
// the databases copied whole (the SQLite files; on PostgreSQL CREATE
// DATABASE ... TEMPLATE, which copies tables, indexes, sequences, functions
// and statistics). A copy is the installation MakeInstallation would have
// made in its place.
//
// The prepared installations live under SUITE_TEST_TEMPLATE_DIR (the build
// folder's test-templates, emptied when a CTest run starts). One is named by
// everything that makes it differ: the options, the step run after it, the
// test executable, the data files it reads and the day. Test processes that
// ask at the same time wait for the one that makes it (a lock the system
// lets go when a process ends, however it ends); a prepared installation is
// only used once its making finished, so one left half-made by a crash is
// made again.

#include <Installation.h>

#include <Schemore/SampleInstallation.h>
#include <Schemore/SchemaProcedure.h>
#include <Tablor/DatabaseSettings.h>

#include <QString>

#include <utility>

namespace testsupport {

// Writes into `folder` (which exists and is empty) what MakeInstallation
// writes there with `options`, followed by `step` when it has one, copied
// from the run's prepared installation of them, which is made first when
// there is none. On PostgreSQL the databases are copies this process keeps
// for its tests (DatabasePool.h), named in `copies` (main, member) and
// given back with GiveDatabaseCopyBack; the names `options` gives them are
// not used. False with the reason in `error`.
bool CopyPreparedInstallation(const QString& folder, const schemore::InstallationOptions& options,
                              const InstallationStep& step, QString& error, std::pair<QString, QString>& copies);

// Makes the database `catalogue` of the test cluster `server` (the server
// part of its connection string), or the SQLite file `catalogue`.db in
// `folder` when `server` is empty, holding what the schema tool's
// PrepareMainDatabase or PrepareMemberDatabase makes of an empty database
// with `options`: a copy of the run's prepared database of them, made
// first when there is none. False with the reason in `error`.
bool CopyPreparedDatabase(const QString& server, ScratchSchema schema, const schemore::PrepareOptions& options,
                          const QString& folder, const QString& catalogue, QString& error);

// On the test cluster `server`: a copy of that prepared database which this
// process keeps for its tests (DatabasePool.h), to give back with
// GiveDatabaseCopyBack; its name, or empty with the reason in `error`.
QString TakePreparedDatabaseCopy(const QString& server, ScratchSchema schema, const schemore::PrepareOptions& options,
                                 QString& error);

// The connection string of a database of the installation in `folder`: the
// SQLite file `catalogue`.db there when `given` names no provider, else
// what `given` names.
QString InstalledConnection(const tablor::DatabaseSettings& given, const QString& folder, const char* catalogue);

} // namespace testsupport
