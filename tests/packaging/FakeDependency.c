/* A library another account could leave in a folder, under the name of a
   library a program needs: the loader runs this as soon as it maps it,
   before the program's own code. It writes the file that
   SUITE_FAKE_DEPENDENCY_MARKER names, so a test can see that it ran. */
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

__attribute__((constructor)) static void MarkLoaded(void)
{
    const char* marker = getenv("SUITE_FAKE_DEPENDENCY_MARKER");
    if (!marker || !*marker)
        return;
    int file = open(marker, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (file < 0)
        return;
    static const char kLine[] = "loaded\n";
    (void)!write(file, kLine, strlen(kLine));
    close(file);
}
