// A program of an account other than root looking at a library by the
// file rule (filerule::OpenOwnLibrary), as a desk looks at root's library
// before it loads it (VendorLibraryTest):
//
//   LibraryOpener <library>
//
// Prints "ready", then for each line of its input prints what the rule
// answers for the library: "usable", "refused <reason>" (the Refusal's
// number) or "failed <errno>". Exits when its input ends.

#include <platform/FileRule.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: LibraryOpener <library>\n");
        return 2;
    }
    namespace rule = platform::filerule;
    std::printf("ready\n");
    std::fflush(stdout);
    char line[256];
    while (std::fgets(line, sizeof line, stdin)) {
        rule::Target target;
        struct stat status;
        const int file = rule::OpenOwnLibrary(argv[1], target, status);
        if (file >= 0) {
            std::printf("usable\n");
            ::close(file);
        } else if (errno == EPERM && target.reach == rule::Reach::Refused) {
            std::printf("refused %d\n", int(target.refusal));
        } else {
            std::printf("failed %d\n", errno);
        }
        std::fflush(stdout);
    }
    return 0;
}
