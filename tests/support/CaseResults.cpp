#include "CaseResults.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

namespace {

// How much of the log is written, everything printed so far included.
long long LogOffset()
{
    std::cout.flush();
    std::cerr.flush();
    std::fflush(stdout);
    std::fflush(stderr);
    struct stat info {};
    return ::fstat(STDOUT_FILENO, &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

// Placed before gtest's printer: a case's start is written down before
// its "[ RUN ]" line, its end after its verdict's line.
class CaseRecorder : public ::testing::EmptyTestEventListener {
public:
    explicit CaseRecorder(int file)
        : m_file(file)
    {
    }

    void OnTestStart(const ::testing::TestInfo& test) override
    {
        Write("RUN " + std::to_string(LogOffset()) + ' ' + Name(test));
    }

    void OnTestEnd(const ::testing::TestInfo& test) override
    {
        const ::testing::TestResult& result = *test.result();
        const char* verdict = result.Failed() ? "FAILED" : result.Skipped() ? "SKIPPED" : "OK";
        Write(std::string(verdict) + ' ' + std::to_string(LogOffset()) + ' ' + std::to_string(result.elapsed_time())
              + ' ' + Name(test));
    }

    // A suite's own set-up or tear-down failed: no case of it tells that.
    void OnTestSuiteEnd(const ::testing::TestSuite& suite) override
    {
        if (suite.ad_hoc_test_result().Failed())
            Write(std::string("OUTSIDE ") + suite.name());
    }

    void OnTestProgramEnd(const ::testing::UnitTest& unit) override
    {
        if (unit.ad_hoc_test_result().Failed())
            Write("OUTSIDE program");
    }

private:
    static std::string Name(const ::testing::TestInfo& test)
    {
        return std::string(test.test_suite_name()) + '.' + test.name();
    }

    // One write a line: the file is appended to, so a line is never split.
    void Write(std::string line) const
    {
        line += '\n';
        if (::write(m_file, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            std::fprintf(stderr, "cannot write the case results: %s\n", std::strerror(errno));
    }

    int m_file;
};

} // namespace

void RecordCaseResults()
{
    const char* path = std::getenv("SUITE_CASE_RESULTS");
    if (!path || !*path)
        return;
    const int file = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (file < 0) {
        // Each case is then run again on its own.
        std::fprintf(stderr, "cannot write the case results to %s: %s\n", path, std::strerror(errno));
        return;
    }
    ::testing::TestEventListeners& listeners = ::testing::UnitTest::GetInstance()->listeners();
    ::testing::TestEventListener* printer = listeners.Release(listeners.default_result_printer());
    listeners.Append(new CaseRecorder(file));
    if (printer)
        listeners.Append(printer);
}

} // namespace testsupport
