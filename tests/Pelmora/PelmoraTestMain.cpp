// Pelmora's tests run every wait of the library a hundredth as long (40 s
// become 400 ms), so the silent-gateway paths take a moment, not minutes.

#include <CaseResults.h>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    ::setenv("PELMORA_WAIT_DIVISOR", "100", 0);
    ::testing::InitGoogleTest(&argc, argv);
    testsupport::RecordCaseResults();
    return RUN_ALL_TESTS();
}
