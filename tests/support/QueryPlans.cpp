#include "QueryPlans.h"

#include <platform/MessageBox.h>

#include <gtest/gtest.h>

namespace testsupport {

std::vector<RecordedStatement> StatementRecording::Distinct() const
{
    return venuehistory::Distinct(Statements());
}

std::vector<FullRead> WholeReadsOf(CADODatabase& db, const std::function<void()>& screen, const QStringList& allowed)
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
    return FullReads(db, statements, allowed);
}

} // namespace testsupport
