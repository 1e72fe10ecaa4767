/*
 * Runs a screen's function while its statements are recorded, then has the venuehistory code
 * explain them and, in ReadScreen, measure them too. The rest supplies what such tests run on: a
 * step that fills an installation with generated history, and the list of databases with their
 * printable names.
 */
#include "QueryPlans.h"

#include <platform/MessageBox.h>

#include <gtest/gtest.h>

namespace testsupport {

std::vector<RecordedStatement> StatementRecording::Distinct() const
{
    return venuehistory::Distinct(Statements());
}

namespace {

// The statements `screen` runs, each text once; none fails the test.
std::vector<RecordedStatement> Record(const std::function<void()>& screen)
{
    // The inner block ends the recording before the caller explains or measures the statements, so
    // what that runs is not recorded as the screen's.
    std::vector<RecordedStatement> statements;
    {
        platform::MessageBoxScript boxes;
        StatementRecording recording;
        screen();
        statements = recording.Distinct();
    }
    // An empty list would yield no full reads and look like a pass. The failure is not fatal, so
    // the caller still gets the empty list.
    if (statements.empty())
        ADD_FAILURE() << "the screen ran no statement";
    return statements;
}

} // namespace

std::vector<FullRead> WholeReadsOf(CADODatabase& db, const std::function<void()>& screen, const QStringList& allowed)
{
    return FullReads(db, Record(screen), allowed);
}

ScreenReading ReadScreen(CADODatabase& db, const QString& connection, const std::function<void()>& screen,
                         const QStringList& allowed)
{
    const std::vector<RecordedStatement> statements = Record(screen);
    return {FullReads(db, statements, allowed), MeasureWork(connection, statements, allowed)};
}

InstallationStep GeneratedHistory(const venuehistory::HistoryShape& shape, venuehistory::SqliteStatistics statistics)
{
    // Prepared installations are told apart by their step, so whatever changes the generated data
    // has to show in this name.
    const QString name = QStringLiteral("history of %1 days, %2 bills a day, %3 lines a bill, %4 rooms (%5 occupied), "
                                        "%6 members, today %7")
                             .arg(shape.days)
                             .arg(shape.billsPerDay)
                             .arg(shape.linesPerBill)
                             .arg(shape.rooms)
                             .arg(shape.occupiedRooms)
                             .arg(shape.members)
                             .arg(shape.today.toString(Qt::ISODate))
        + (statistics == venuehistory::SqliteStatistics::Analysed ? QStringLiteral(", analysed") : QString());
    // Captured by value because the step runs after this function has returned. The statistics
    // come after the rows they describe, and are skipped when generating fails.
    return {name, [shape, statistics](const QString& main, const QString& member, QString& error) {
                return venuehistory::Generate(main, member, shape, error)
                    && venuehistory::SetStatistics(main, member, statistics, error);
            }};
}

std::vector<PlanDatabase> PlanDatabases()
{
    std::vector<PlanDatabase> databases;
    for (Engine engine : AllEngines()) {
        databases.push_back({engine});
        // SQLite gets a second entry; with PostgreSQL as the other engine the list has three.
        if (engine == Engine::SQLite)
            databases.push_back({engine, venuehistory::SqliteStatistics::Analysed});
    }
    return databases;
}

std::string DatabaseName(const PlanDatabase& database)
{
    return EngineName(database.engine)
        + (database.statistics == venuehistory::SqliteStatistics::Analysed ? "Analysed" : "");
}

// GoogleTest finds this by the argument's namespace and shows the name instead of raw bytes.
void PrintTo(const PlanDatabase& database, std::ostream* out)
{
    *out << DatabaseName(database);
}

} // namespace testsupport
