/* Given to a program as its loader's auditor (LD_AUDIT), ends it once the
   loader has loaded every library the program needs and run their
   initialisers, before any code of the program's own runs: a test can so
   start any program of the build, see what the loader opened and whether a
   planted library ran, and have nothing of the program done. It says so on
   standard error and ends with 0. */
#define _GNU_SOURCE
#include <link.h>
#include <stdint.h>
#include <string.h>
#include <unistd.h>

unsigned int la_version(unsigned int version)
{
    return version < LAV_CURRENT ? version : LAV_CURRENT;
}

void la_preinit(uintptr_t* cookie)
{
    (void)cookie;
    static const char kLine[] = "stopped before the program's own code\n";
    (void)!write(STDERR_FILENO, kLine, strlen(kLine));
    _exit(0);
}
