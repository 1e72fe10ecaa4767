// Another identity that may rename what a folder holds, exchanging two
// entries of that folder over and over (one rename each time, so each name
// always names one of them):
//
//   FolderExchanger <entry> <other entry> <pause in microseconds>
//
// Prints "ready" once it has made its first exchange, then exchanges them
// with the pause after each until its input ends (or a minute has passed),
// leaves each at the name it had, and prints the number of exchanges.
// Exits 2 with the reason when it cannot exchange them.

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

bool Exchange(const char* one, const char* other)
{
    return ::renameat2(AT_FDCWD, one, AT_FDCWD, other, RENAME_EXCHANGE) == 0;
}

bool InputEnded()
{
    pollfd input{STDIN_FILENO, POLLIN, 0};
    return ::poll(&input, 1, 0) > 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: FolderExchanger <entry> <other entry> <pause in microseconds>\n");
        return 2;
    }
    const long pause = std::strtol(argv[3], nullptr, 10);
    if (!Exchange(argv[1], argv[2])) {
        std::printf("cannot exchange them: %s\n", std::strerror(errno));
        return 2;
    }
    long exchanges = 1;
    std::printf("ready\n");
    std::fflush(stdout);
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!InputEnded() && std::chrono::steady_clock::now() < until) {
        if (pause > 0)
            ::usleep(useconds_t(pause));
        exchanges += Exchange(argv[1], argv[2]) ? 1 : 0;
    }
    if (exchanges % 2 != 0 && Exchange(argv[1], argv[2]))
        ++exchanges;
    std::printf("%ld\n", exchanges);
    return exchanges % 2 == 0 ? 0 : 2;
}
