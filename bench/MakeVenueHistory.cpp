// Writes a venue's history into a new pair of databases (see VenueHistory.h).
//
//   MakeVenueHistory --folder DIR [shape]                        SQLite: DIR/main.db, DIR/member.db
//   MakeVenueHistory --server "Provider=PostgreSQL;Data Source=127.0.0.1:5432;User ID=..;Password=.."
//                    --prefix NAME [shape]                       PostgreSQL: NAME_main, NAME_member
//
// shape: --days N (365) --bills N a day (300) --lines N a bill (5) --rooms N (500)
//        --occupied N rooms today (all) --members N (1000) --today yyyy-MM-dd (2026-01-01)

#include "VenueHistory.h"

#include <Tablor/ConnectionString.h>

#include <platform/DateTime.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <cstdio>

// Turns command-line options into a history shape and two connection texts, then hands both to
// venuehistory::Generate, which does all the writing. The shape is checked before a target is
// chosen, so a bad shape ends the run before any folder is made. Exit status 2 means the arguments
// were unusable, 1 that Generate failed with its message on stderr, and 0 that the history was
// written.
int main(int argc, char** argv)
{
    platform::CacheLocalTimeZone();
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Writes a venue's generated history into new databases."));
    parser.addHelpOption();
    const QCommandLineOption folder(QStringLiteral("folder"), QStringLiteral("SQLite folder."), QStringLiteral("dir"));
    const QCommandLineOption server(QStringLiteral("server"), QStringLiteral("PostgreSQL connection text."),
                                    QStringLiteral("text"));
    const QCommandLineOption prefix(QStringLiteral("prefix"), QStringLiteral("PostgreSQL database name prefix."),
                                    QStringLiteral("name"), QStringLiteral("venue"));
    const QCommandLineOption days(QStringLiteral("days"), QStringLiteral("Days of history."), QStringLiteral("n"), QStringLiteral("365"));
    const QCommandLineOption bills(QStringLiteral("bills"), QStringLiteral("Bills a day."), QStringLiteral("n"), QStringLiteral("300"));
    const QCommandLineOption lines(QStringLiteral("lines"), QStringLiteral("Lines a bill."), QStringLiteral("n"), QStringLiteral("5"));
    const QCommandLineOption rooms(QStringLiteral("rooms"), QStringLiteral("Guest rooms."), QStringLiteral("n"), QStringLiteral("500"));
    const QCommandLineOption occupied(QStringLiteral("occupied"), QStringLiteral("Rooms occupied today."),
                                      QStringLiteral("n"), QStringLiteral("-1"));
    const QCommandLineOption members(QStringLiteral("members"), QStringLiteral("Members."), QStringLiteral("n"), QStringLiteral("1000"));
    const QCommandLineOption today(QStringLiteral("today"), QStringLiteral("The day after the history."),
                                   QStringLiteral("yyyy-MM-dd"), QStringLiteral("2026-01-01"));
    parser.addOptions({folder, server, prefix, days, bills, lines, rooms, occupied, members, today});
    // Ends the program itself on --help or an unknown option, so the code below sees only options
    // declared above.
    parser.process(app);

    venuehistory::HistoryShape shape;
    // toInt gives 0 for text that is no number: such a --bills or --rooms is refused by the check
    // below, while --days 0 passes it.
    shape.days = parser.value(days).toInt();
    shape.billsPerDay = parser.value(bills).toInt();
    shape.linesPerBill = parser.value(lines).toInt();
    shape.rooms = parser.value(rooms).toInt();
    shape.occupiedRooms = parser.value(occupied).toInt();
    shape.members = parser.value(members).toInt();
    // Text that doesn't fit the format, or names no real day such as 2026-02-30, gives an invalid
    // date, which the check below refuses.
    shape.today = QDate::fromString(parser.value(today), QStringLiteral("yyyy-MM-dd"));
    if (!shape.today.isValid() || shape.days < 0 || shape.billsPerDay < 1 || shape.rooms < 1) {
        std::fprintf(stderr, "invalid shape\n");
        return 2;
    }
    QString main, member;
    // With both --server and --folder given, the server wins and the folder is ignored.
    if (parser.isSet(server)) {
        const QString base = parser.value(server).trimmed();
        // With --prefix demo the text ends in ";Initial Catalog=demo_main"; without --prefix it is
        // venue_main.
        main = base + QStringLiteral(";Initial Catalog=") + parser.value(prefix) + QStringLiteral("_main");
        member = base + QStringLiteral(";Initial Catalog=") + parser.value(prefix) + QStringLiteral("_member");
    } else if (parser.isSet(folder)) {
        // SQLite creates a missing file but not its folder; mkpath makes missing parents too and
        // accepts a folder that already exists.
        QDir().mkpath(parser.value(folder));
        main = venuehistory::SqliteConnection(parser.value(folder), QStringLiteral("main"));
        member = venuehistory::SqliteConnection(parser.value(folder), QStringLiteral("member"));
    } else {
        // showHelp exits the process with status 2 and does not return, so both connection texts
        // are set beyond this point.
        parser.showHelp(2);
    }
    QElapsedTimer timer;
    timer.start();
    QString error;
    if (!venuehistory::Generate(main, member, shape, error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    // The bill count is worked out from the shape, not read back: the defaults give 365 * 300 =
    // 109500.
    std::printf("%d days, %d bills, written in %.1f s\n", shape.days, shape.days * shape.billsPerDay,
                timer.elapsed() / 1000.0);
    return 0;
}
