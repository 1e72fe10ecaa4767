#pragma once
// Test-only hook: make the N-th statement or commit from now fail, so a test
// can show that an interrupted posting leaves nothing half-written.

#include <Tablor/TablorExport.h>

namespace tablor::testing {

// The n-th statement run from now on (1 = the next one) fails with an
// injected provider error. 0 disarms.
TABLOR_EXPORT void FailStatement(int n);
// The n-th commit from now on fails (the transaction is rolled back). Calls
// add up, so several commits can be made to fail; 0 disarms them all.
TABLOR_EXPORT void FailCommit(int n);
// The n-th commit from now on is done, then fails as a session lost at
// its commit does (its answer lost: ConnectionLostOutcomeUnknownText), on
// either engine. 0 disarms.
TABLOR_EXPORT void LoseCommitAnswer(int n);
// Disarms every hook and resets the counters.
TABLOR_EXPORT void ClearFaults();
// Statements run since the last ClearFaults (or start).
TABLOR_EXPORT int StatementsRun();

} // namespace tablor::testing
