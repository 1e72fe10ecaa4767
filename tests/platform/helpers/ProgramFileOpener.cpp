// A program looking at a library or settings file by the file rule
// (filerule::OpenOwnLibrary, filerule::OpenOwnSettingsFile), as a program
// started anew looks at it, or as a desk looks at root's library before it
// loads it, run as another account (VendorLibraryTest, ReplacedFileTest):
//
//   ProgramFileOpener [--settings | --library] <file>
//
// Prints "ready", then for each line of its input prints what the rule
// answers for the file: "usable", "refused <reason>" (the Refusal's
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
    const bool settings = argc == 3 && std::strcmp(argv[1], "--settings") == 0;
    const bool library = argc == 2 || (argc == 3 && std::strcmp(argv[1], "--library") == 0);
    if (!settings && !library) {
        std::fprintf(stderr, "usage: ProgramFileOpener [--settings | --library] <file>\n");
        return 2;
    }
    const std::string path = argv[argc - 1];
    namespace rule = platform::filerule;
    std::printf("ready\n");
    std::fflush(stdout);
    char line[256];
    while (std::fgets(line, sizeof line, stdin)) {
        rule::Target target;
        struct stat status;
        const int file = settings ? rule::OpenOwnSettingsFile(path, target, status)
                                  : rule::OpenOwnLibrary(path, target, status);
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
