// Another workstation's long write, as a process of its own: holds the
// write lock of a SQLite database (BEGIN EXCLUSIVE) until a number of
// milliseconds have passed or its input ends, whichever comes first.
//
//   SqliteDatabaseHolder <database file> <milliseconds>
//
// Prints "held" once it holds the lock and "released" once it has let it go;
// exits 2 when it cannot take the lock.

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <poll.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: SqliteDatabaseHolder <database file> <milliseconds>\n");
        return 2;
    }
    const long milliseconds = std::strtol(argv[2], nullptr, 10);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 2;
    }
    char* message = nullptr;
    if (sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, &message) != SQLITE_OK) {
        std::fprintf(stderr, "cannot take the lock: %s\n", message ? message : "");
        sqlite3_free(message);
        sqlite3_close(db);
        return 2;
    }
    std::printf("held\n");
    std::fflush(stdout);

    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            break;
        pollfd input{STDIN_FILENO, POLLIN, 0};
        const int ready = ::poll(&input, 1, int(left));
        if (ready > 0) {
            char buffer[64];
            // The end of the input (or a line) ends the hold early.
            if (::read(STDIN_FILENO, buffer, sizeof buffer) >= 0)
                break;
        }
    }
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    std::printf("released\n");
    std::fflush(stdout);
    return 0;
}
