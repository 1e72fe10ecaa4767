// Runs the cases of one test suite in one process and tells each case as
// a CTest test of its own (tests/support/SuiteTests.cmake registers both):
//
//   SuiteTestCase batch RESULTS PROGRAM ARGUMENTS...
//     runs PROGRAM (its cases chosen by ARGUMENTS) with its output in
//     RESULTS.log and each case's outcome in RESULTS.cases (CaseResults.h),
//     then RESULTS.end says how the process ended. Fails only for what no
//     case tells: a failure outside the cases, or a process that did not
//     end as a test program ends.
//   SuiteTestCase case RESULTS SUITE.CASE PROGRAM ARGUMENTS...
//     tells the case as the batch ran it: its lines of the log, and its
//     verdict as the exit code. A case the batch did not reach (no batch
//     ran in this CTest run, or its process ended before the case) is run
//     now on its own: PROGRAM ARGUMENTS choose it alone. A case the batch's
//     process ended in the middle of fails, with what the log holds of it.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct CaseLine {
    std::string verdict; // OK, FAILED, SKIPPED; empty while only begun
    long long start = -1;
    long long end = -1;
    std::string name;
};

struct Batch {
    std::vector<CaseLine> cases; // in the order they began
    std::vector<std::string> outside;
};

Batch ReadCases(const std::string& path)
{
    Batch batch;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const size_t first = line.find(' ');
        if (first == std::string::npos)
            continue;
        const std::string kind = line.substr(0, first);
        if (kind == "OUTSIDE") {
            batch.outside.push_back(line.substr(first + 1));
            continue;
        }
        const size_t second = line.find(' ', first + 1);
        if (second == std::string::npos)
            continue;
        const long long offset = std::atoll(line.c_str() + first + 1);
        if (kind == "RUN") {
            batch.cases.push_back({std::string(), offset, -1, line.substr(second + 1)});
            continue;
        }
        const size_t third = line.find(' ', second + 1);
        if (third == std::string::npos)
            continue;
        const std::string name = line.substr(third + 1);
        for (auto it = batch.cases.rbegin(); it != batch.cases.rend(); ++it) {
            if (it->name == name && it->verdict.empty()) {
                it->verdict = kind;
                it->end = offset;
                break;
            }
        }
    }
    return batch;
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    std::string text;
    std::getline(in, text);
    return text;
}

// Copies the bytes [start, end) of the log to standard output; to its end
// when `end` is negative.
void PrintLog(const std::string& path, long long start, long long end)
{
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        std::printf("(the log %s cannot be read: %s)\n", path.c_str(), std::strerror(errno));
        return;
    }
    std::fflush(stdout);
    char buffer[65536];
    long long at = start;
    while (end < 0 || at < end) {
        const size_t want = end < 0 ? sizeof buffer : static_cast<size_t>(std::min<long long>(sizeof buffer, end - at));
        const ssize_t got = ::pread(file, buffer, want, at);
        if (got <= 0)
            break;
        for (ssize_t written = 0; written < got;) {
            const ssize_t put = ::write(STDOUT_FILENO, buffer + written, static_cast<size_t>(got - written));
            if (put <= 0)
                break;
            written += put;
        }
        at += got;
    }
    ::close(file);
}

long long FileSize(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : 0;
}

// The last lines of the log, for an end no case tells.
void PrintLogTail(const std::string& path)
{
    const long long size = FileSize(path);
    constexpr long long kTail = 8192;
    std::printf("---- the end of %s ----\n", path.c_str());
    PrintLog(path, size > kTail ? size - kTail : 0, -1);
    std::printf("\n----\n");
}

std::vector<char*> Arguments(int argc, char** argv, int first)
{
    std::vector<char*> arguments(argv + first, argv + argc);
    arguments.push_back(nullptr);
    return arguments;
}

int RunBatch(const std::string& results, int argc, char** argv, int first)
{
    const std::string log = results + ".log";
    const std::string cases = results + ".cases";
    const std::string end = results + ".end";
    // The folders above the results, made as `mkdir -p` makes them.
    for (size_t slash = results.find('/', 1); slash != std::string::npos; slash = results.find('/', slash + 1)) {
        const std::string folder = results.substr(0, slash);
        if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
            std::printf("cannot make %s: %s\n", folder.c_str(), std::strerror(errno));
            return 1;
        }
    }
    for (const std::string& path : {log, cases, end})
        ::unlink(path.c_str());
    const int output = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    if (output < 0) {
        std::printf("cannot write %s: %s\n", log.c_str(), std::strerror(errno));
        return 1;
    }
    std::vector<char*> arguments = Arguments(argc, argv, first);
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child < 0) {
        std::printf("cannot start %s: %s\n", arguments[0], std::strerror(errno));
        return 1;
    }
    if (child == 0) {
        ::dup2(output, STDOUT_FILENO);
        ::dup2(output, STDERR_FILENO);
        ::setenv("SUITE_CASE_RESULTS", cases.c_str(), 1);
        ::execv(arguments[0], arguments.data());
        std::fprintf(stderr, "cannot start %s: %s\n", arguments[0], std::strerror(errno));
        ::_exit(127);
    }
    ::close(output);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    const bool exited = WIFEXITED(status);
    const int code = exited ? WEXITSTATUS(status) : WTERMSIG(status);
    {
        std::ofstream out(end);
        out << (exited ? "exit " : "signal ") << code << '\n';
    }

    const Batch batch = ReadCases(cases);
    int passed = 0;
    int failed = 0;
    int skipped = 0;
    const CaseLine* unfinished = nullptr;
    for (const CaseLine& c : batch.cases) {
        if (c.verdict == "OK")
            ++passed;
        else if (c.verdict == "FAILED")
            ++failed;
        else if (c.verdict == "SKIPPED")
            ++skipped;
        else
            unfinished = &c;
    }
    std::printf("%d cases in one process: %d passed, %d failed, %d skipped; the process ended with %s %d.\n",
                passed + failed + skipped, passed, failed, skipped, exited ? "exit code" : "signal", code);
    for (const CaseLine& c : batch.cases)
        if (c.verdict == "FAILED")
            std::printf("  failed: %s\n", c.name.c_str());
    bool told = true;
    if (unfinished) {
        std::printf("The process ended during %s; the cases after it run on their own.\n", unfinished->name.c_str());
        told = false;
    }
    for (const std::string& where : batch.outside) {
        std::printf("A failure outside the cases: %s\n", where.c_str());
        told = false;
    }
    if (!exited || (code != 0 && (code != 1 || failed == 0)))
        told = false;
    if (!told)
        PrintLogTail(log);
    std::fflush(stdout);
    return told ? 0 : 1;
}

int TellCase(const std::string& results, const std::string& name, int argc, char** argv, int first)
{
    const std::string log = results + ".log";
    const Batch batch = ReadCases(results + ".cases");
    const CaseLine* found = nullptr;
    for (const CaseLine& c : batch.cases)
        if (c.name == name)
            found = &c;
    if (found && !found->verdict.empty()) {
        PrintLog(log, found->start, found->end);
        std::fflush(stdout);
        return found->verdict == "FAILED" ? 1 : 0;
    }
    if (found) {
        PrintLog(log, found->start, -1);
        const std::string end = ReadText(results + ".end");
        std::printf("\nThe batch's process ended during this case (%s).\n",
                    end.empty() ? "stopped from outside, no end written" : end.c_str());
        std::fflush(stdout);
        return 1;
    }
    std::vector<char*> arguments = Arguments(argc, argv, first);
    std::fflush(stdout);
    ::execv(arguments[0], arguments.data());
    std::printf("cannot start %s: %s\n", arguments[0], std::strerror(errno));
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "batch" && argc > 3)
        return RunBatch(argv[2], argc, argv, 3);
    if (mode == "case" && argc > 4)
        return TellCase(argv[2], argv[3], argc, argv, 4);
    std::fprintf(stderr,
                 "usage: %s batch RESULTS PROGRAM ARGUMENTS...\n"
                 "       %s case RESULTS SUITE.CASE PROGRAM ARGUMENTS...\n",
                 argv[0], argv[0]);
    return 2;
}
