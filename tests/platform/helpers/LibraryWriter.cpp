// Another process that opened a library or settings file for writing
// while it could, and keeps what it opened (VendorLibraryTest,
// ReplacedFileTest):
//
//   LibraryWriter <library>
//
// Opens the library for writing (without changing it), prints "ready",
// then for each line of its input: "write <file>" puts the bytes of <file>
// in place of the library's through the descriptor it kept, whatever the
// library's mode has become meanwhile, and prints "written"; "close" lets
// the descriptor go and prints "closed". Exits when its input ends. Exits
// 2 with the reason when it cannot open or write.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

int Fail(const char* what)
{
    std::printf("%s: %s\n", what, std::strerror(errno));
    std::fflush(stdout);
    return 2;
}

// Puts the bytes of `source` into `library` from its start, cut to them.
bool WriteFrom(int library, const std::string& source)
{
    const int from = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0 || ::ftruncate(library, 0) != 0)
        return false;
    char buffer[65536];
    off_t at = 0;
    for (;;) {
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break;
        for (ssize_t done = 0; done < got;) {
            const ssize_t wrote = ::pwrite(library, buffer + done, size_t(got - done), at);
            if (wrote <= 0)
                return false;
            done += wrote;
            at += wrote;
        }
    }
    ::close(from);
    return ::fsync(library) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: LibraryWriter <library>\n");
        return 2;
    }
    int library = ::open(argv[1], O_WRONLY | O_CLOEXEC);
    if (library < 0)
        return Fail("open");
    std::printf("ready\n");
    std::fflush(stdout);
    char line[4096];
    while (std::fgets(line, sizeof line, stdin)) {
        std::string command(line);
        while (!command.empty() && (command.back() == '\n' || command.back() == '\r'))
            command.pop_back();
        if (command.rfind("write ", 0) == 0) {
            if (library < 0 || !WriteFrom(library, command.substr(6)))
                return Fail("write");
            std::printf("written\n");
        } else if (command == "close") {
            if (library >= 0)
                ::close(library);
            library = -1;
            std::printf("closed\n");
        }
        std::fflush(stdout);
    }
    return 0;
}
