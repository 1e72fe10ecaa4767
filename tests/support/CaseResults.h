#pragma once
// Where a test program runs the cases of a test suite in one process (the
// batch of helpers/SuiteTestCase.cpp), each case's outcome and where its
// output lies in the batch's log are written down as the case ends, so
// that each case is still told as a CTest test of its own.

namespace testsupport {

// When the environment names a results file (SUITE_CASE_RESULTS), writes
// to it, one line each, as the program runs:
//   RUN <log offset> <Suite.Case>                      as a case begins
//   OK|FAILED|SKIPPED <log offset> <ms> <Suite.Case>   as it ends
//   OUTSIDE <Suite or "program">                       a failure outside any case
// The log is the program's standard output (its standard error goes to the
// same file); the offsets bracket the case's own lines, "[ RUN ]" to its
// verdict. Does nothing otherwise. Call after InitGoogleTest.
void RecordCaseResults();

} // namespace testsupport
