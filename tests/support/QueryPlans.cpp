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
    std::vector<RecordedStatement> statements;
    {
        platform::MessageBoxScript boxes;
        StatementRecording recording;
        screen();
        statements = recording.Distinct();
    }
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

} // namespace testsupport
