// A second workstation for the numbering tests: takes bill numbers or
// receipt serials from the database named by NUMBER_TAKER_CONNECTION and
// prints one per line.
//
//   LobbixNumberTaker bill|serial <count> <venue kind> <"yyyy-MM-dd HH:mm:ss">
//
// It prints "ready" once connected and starts on the first line of input,
// so a test can start several at the same moment.

#include <common/Numbering.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/AdoError.h>

#include <platform/DateTime.h>

#include <QCoreApplication>
#include <QThread>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList args = application.arguments();
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: LobbixNumberTaker bill|serial <count> <venue kind> <moment>\n");
        return 2;
    }
    const bool bills = args[1] == QLatin1String("bill");
    const int count = args[2].toInt();
    const int venueKind = args[3].toInt();
    const QDateTime now = platform::ParseDateTime(args[4]);

    CADODatabase database;
    if (!database.Open(qEnvironmentVariable("NUMBER_TAKER_CONNECTION"))) {
        std::fprintf(stderr, "cannot connect\n");
        return 2;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    std::string go;
    std::getline(std::cin, go);
    try {
        for (int i = 0; i < count; ++i) {
            const QString number = bills ? lobbix::TakeBillNumber(database, now, QStringLiteral("09:00:00"), venueKind)
                                         : lobbix::TakeReceiptSerial(database, now, venueKind);
            std::printf("%s\n", number.toUtf8().constData());
            // A pause as between two bills, so SQLite's waiting writer gets
            // its turn and the two workstations really interleave.
            QThread::usleep(500);
        }
    } catch (const CAdoError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    std::fflush(stdout);
    return 0;
}
