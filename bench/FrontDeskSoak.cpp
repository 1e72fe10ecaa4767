// A soak of the front desk: N workstations (threads, each with its own two
// connections) post the front-desk workload at random for M minutes on one
// installation, then checks that the two databases kept their rules
// (FrontDeskSoakWork.h). Not run by CTest; see the README ("Soak of the
// front desk").
//
//   FrontDeskSoak [--workstations N] [--minutes M] [--seed S] [--audit-seconds A]
//                 [--postgres <connection string or file holding one>]
//
// Without --postgres both databases are SQLite files in a temporary folder.
// With it, two new databases are made on that server (the connection
// string of tools/pg-test-cluster.sh, with "SSL Mode" and "Root
// Certificate" when the server asks for TLS) and dropped at the end.
// Exit status: 0 when every check holds, 1 when one fails, 2 on a set-up error.

#include "FrontDeskSoakWork.h"

#include <Schemore/SampleInstallation.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>
#include <Tablor/ConnectionString.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace {

// The value below which `share` of the sorted `values` lie (nearest rank).
double Percentile(const std::vector<double>& sorted, double share)
{
    // An empty list has no rank to pick, and the clamp below needs an upper bound of at least 1.
    if (sorted.empty())
        return 0.0;
    // With 10 values, a share of 0.5 gives rank 5, the fifth smallest, and 0.99 gives ceil(9.9) =
    // 10, the largest. With few runs p99 therefore equals the maximum.
    const auto rank = static_cast<std::size_t>(std::ceil(share * double(sorted.size())));
    // Ranks count from 1 and the vector from 0. The lower bound keeps a share of 0 from wrapping
    // the unsigned subtraction.
    return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

// The argument is tried as a file first, and text that names no readable file is returned
// unchanged as the connection string. File content is trimmed so that a closing newline does not
// end up in the last value.
QString ReadServer(const QString& given)
{
    QFile file(given);
    if (file.exists() && file.open(QIODevice::ReadOnly))
        return QString::fromUtf8(file.readAll()).trimmed();
    return given;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList args = application.arguments();
    int workstations = 4;
    double minutes = 1.0;
    unsigned seed = 1;
    int auditSeconds = 30;
    QString server;
    // Options and values are read in pairs, and the condition keeps args[i + 1] inside the list:
    // for "--minutes 5" the list has 3 entries, so i = 1 runs and i = 3 stops.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        // Text that is not a number converts to 0, so the lower bounds here and below also turn it
        // into the smallest run: 1 workstation, 0.05 minutes (3 seconds) or 1 audit second.
        if (args[i] == QLatin1String("--workstations"))
            workstations = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--minutes"))
            minutes = std::max(0.05, args[i + 1].toDouble());
        else if (args[i] == QLatin1String("--audit-seconds"))
            auditSeconds = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--seed"))
            seed = args[i + 1].toUInt();
        else if (args[i] == QLatin1String("--postgres"))
            server = ReadServer(args[i + 1]);
        else {
            std::fprintf(stderr, "usage: FrontDeskSoak [--workstations N] [--minutes M] [--seed S] [--audit-seconds A] "
                                 "[--postgres <connection string or file>]\n");
            return 2;
        }
    }

    // Declared ahead of every connection in main, so it is destroyed after them and the folder is
    // removed last.
    QTemporaryDir folder;
    schemore::InstallationOptions options;
    options.sampleData = QStringLiteral(SUITE_SOURCE_DIR "/data/sample-venue.sql");
    options.prepare.compact = false;
    // The process id keeps two soaks on one server apart: process 4711 works on main_soak_4711 and
    // member_soak_4711.
    const QString tag = QStringLiteral("soak_%1").arg(QCoreApplication::applicationPid());
    if (!server.isEmpty()) {
        const auto parsed = tablor::ConnectionString::Parse(server);
        if (!parsed) {
            std::fprintf(stderr, "cannot read the connection string\n");
            return 2;
        }
        // Both databases share the server, the login and the TLS settings; only their names, set
        // after the loop, differ.
        for (tablor::DatabaseSettings* settings : {&options.main, &options.member}) {
            settings->provider = QStringLiteral("PostgreSQL");
            settings->server = parsed->Value(QStringLiteral("Data Source"));
            settings->user = parsed->Value(QStringLiteral("User ID"));
            settings->password = parsed->Value(QStringLiteral("Password"));
            // TLS as the connection file asks for it (tools/pg-test-cluster.sh --tls).
            settings->sslMode = parsed->Value(QStringLiteral("SSL Mode"));
            settings->sslRootCert = parsed->Value(QStringLiteral("Root Certificate"));
        }
        options.main.database = QStringLiteral("main_") + tag;
        options.member.database = QStringLiteral("member_") + tag;
    } else {
        // For SQLite the folder takes the server's place. The pairs hold pointers, so writing
        // through the copied binding still fills `options`.
        for (auto [settings, catalogue] : {std::pair{&options.main, "jdglsystem"}, std::pair{&options.member, "hygl_vovu"}}) {
            settings->provider = QStringLiteral("SQLite");
            settings->server = folder.path();
            settings->database = QString::fromLatin1(catalogue);
        }
    }
    QString error;
    if (!schemore::MakeInstallation(folder.path(), options, error)) {
        std::fprintf(stderr, "cannot make the installation: %s\n", qPrintable(error));
        return 2;
    }
    const QString mainConnection = options.main.ConnectionString();
    const QString memberConnection = options.member.ConnectionString();

    {
        // More numbers than the sample venue has: 40 hand-tags and 20 rooms.
        CADODatabase main;
        if (!main.Open(mainConnection)) {
            std::fprintf(stderr, "cannot open the main database\n");
            return 2;
        }
        // The same list serves as insert target and as select source, so a new row copies these
        // columns from its template row and only strbhname differs.
        const QString columns = QStringLiteral("nlxbh, fxsjg, fytjg, fysk, strlc, stredrs, strms, nbhzt, strkdh, "
                                               "nxtlbIndex, nsds, strdysdks, fdysdbdsc, fdysdbdhjs, strbmmc, strXmmc, "
                                               "strMsbh");
        // All 60 rows go in under one transaction, which spares a commit for each.
        main.RunInTransaction([&] {
            // Makes S01 to S40. The name is bound as a parameter, while %1 is replaced in both
            // places by the column list.
            for (int i = 1; i <= 40; ++i) {
                CADORecordset rs(&main);
                rs.Open(QStringLiteral("insert into tbl_base_bhsz (strbhname, %1) select ?, %1 from tbl_base_bhsz "
                                       "where strbhname='001' and nxtlbIndex=2")
                            .arg(columns),
                        {QStringLiteral("S%1").arg(i, 2, 10, QLatin1Char('0'))});
            }
            // Makes 801 to 820, copied from room 201.
            for (int i = 1; i <= 20; ++i) {
                CADORecordset rs(&main);
                rs.Open(QStringLiteral("insert into tbl_base_bhsz (strbhname, %1) select ?, %1 from tbl_base_bhsz "
                                       "where strbhname='201' and nxtlbIndex=1")
                            .arg(columns),
                        {QStringLiteral("8%1").arg(i, 2, 10, QLatin1Char('0'))});
            }
        });
    }
    // Taken after the installation is made and before a workstation starts, because the checks at
    // the end compare the member database against this starting point.
    std::map<QString, soak::MemberStanding> balances;
    {
        CADODatabase member;
        if (!member.Open(memberConnection)) {
            std::fprintf(stderr, "cannot open the member database\n");
            return 2;
        }
        balances = soak::MemberStandings(member);
    }

    std::printf("%d workstations, %.2f minutes, %s\n", workstations, minutes,
                server.isEmpty() ? "SQLite" : "PostgreSQL");
    // When the output goes to a pipe or file it is buffered, and this line would otherwise stay
    // unseen until long into the run.
    std::fflush(stdout);
    // One tally is shared by all workstations, so it is declared before them and outlives them.
    soak::Tally tally;
    std::vector<std::unique_ptr<soak::Workstation>> desks;
    for (int i = 0; i < workstations; ++i) {
        desks.push_back(std::make_unique<soak::Workstation>(i, seed, tally));
        // Every workstation connects before the first thread starts, so a failure can return
        // without leaving running threads behind.
        if (!desks.back()->Connect(mainConnection, memberConnection)) {
            std::fprintf(stderr, "workstation %d cannot connect\n", i);
            return 2;
        }
    }
    // One deadline for all, taken once the connections are open so that connecting does not eat
    // into the run. The product is made in floating point: 0.05 minutes become 3000 ms.
    const auto end = std::chrono::steady_clock::now()
                     + std::chrono::milliseconds(static_cast<long long>(minutes * 60000.0));
    // Each thread holds a reference to an element of `desks`, so the vector must not change until
    // all are joined.
    std::vector<std::thread> threads;
    for (auto& desk : desks)
        threads.emplace_back([&desk, end, auditSeconds] { desk->Run(end, auditSeconds); });
    for (std::thread& thread : threads)
        thread.join();
    // Destroys the workstations before the checks open their own connections; this must stay after
    // the joins.
    desks.clear();

    long events = 0;
    long failures = 0;
    std::printf("\n%-32s %10s %10s %10s %10s %10s %10s\n", "event", "done", "refused", "failed", "p50 ms", "p99 ms",
                "max ms");
    // Gathers the names from all three maps, so an event that was only refused or failed still
    // gets its row. Only the keys matter.
    std::map<QString, bool> names;
    for (const auto& [name, count] : tally.done)
        names[name] = true;
    for (const auto& [name, count] : tally.refused)
        names[name] = true;
    for (const auto& [name, count] : tally.failed)
        names[name] = true;
    for (const auto& [name, unused] : names) {
        // Indexing adds a zero for a name a map lacks. That is harmless to the loop, which walks
        // `names` and not the tally's maps.
        const long done = tally.done[name], refused = tally.refused[name], failed = tally.failed[name];
        events += done + refused + failed;
        failures += failed;
        // Sorted in place, since both Percentile and back() as the maximum rely on ascending
        // order.
        std::vector<double>& took = tally.milliseconds[name];
        std::sort(took.begin(), took.end());
        std::printf("%-32s %10ld %10ld %10ld %10.1f %10.1f %10.1f\n", qPrintable(name), done, refused, failed,
                    Percentile(took, 0.5), Percentile(took, 0.99), took.empty() ? 0.0 : took.back());
        if (failed)
            std::printf("    first failure: %s\n", qPrintable(tally.firstFailure[name]));
    }
    std::printf("events %ld, failures %ld\n\n", events, failures);

    CADODatabase main;
    CADODatabase member;
    if (!main.Open(mainConnection) || !member.Open(memberConnection)) {
        std::fprintf(stderr, "cannot open the databases for the checks\n");
        return 2;
    }
    bool held = true;
    // A read that throws ends with status 2, which keeps "could not check" apart from a broken
    // rule's 1.
    try {
        for (const soak::CheckResult& check : soak::CheckDatabases(main, member, balances)) {
            // One broken check settles the result, but the loop goes on so that the remaining ones
            // are printed too.
            held = held && check.broken == 0;
            std::printf("%-58s %s (%ld)\n", qPrintable(check.name), check.broken == 0 ? "holds" : "BROKEN",
                        check.broken);
            for (const QString& example : check.examples)
                std::printf("    %s\n", qPrintable(example));
        }
    } catch (const CAdoError& error) {
        std::fprintf(stderr, "cannot read the databases for the checks: %s\n", qPrintable(error.Description()));
        return 2;
    }
    // Counts serials, not surplus uses: a serial handed out three times adds 1.
    long doubled = 0;
    for (const auto& [serial, times] : tally.serials)
        if (times > 1)
            ++doubled;
    held = held && doubled == 0;
    std::printf("%-58s %s (%ld of %zu)\n", "receipt serials unique", doubled == 0 ? "holds" : "BROKEN", doubled,
                tally.serials.size());
    // Owns the recordset that Query returns and gives 0 when there is none or it has no row.
    const auto count = [&main](const QString& sql) {
        const std::unique_ptr<CADORecordset> rs(main.Query(sql));
        return rs && !rs->IsEOF() ? long(rs->FieldInt(0)) : 0L;
    };
    std::printf("\nbills settled or on account %ld, lines %ld, deposits kept %ld\n",
                count(QStringLiteral("select count(*) from tbl_jz_kdjl where nzdzt<>0")),
                count(QStringLiteral("select count(*) from tbl_jz_bkxfb")),
                count(QStringLiteral("select count(*) from tbl_jz_kdjl where nwtyj=1 and nzdzt=1")));

    // PostgreSQL refuses to drop a database that still has sessions, so both connections close
    // first.
    main.Close();
    member.Close();
    if (!server.isEmpty()) {
        // A failed drop is not reported and leaves the exit status as the checks set it.
        QString dropError;
        tablor::DropDatabase(mainConnection, dropError);
        tablor::DropDatabase(memberConnection, dropError);
    }
    // Failed events are printed above but do not count here; the status rests on the database
    // checks and the receipt serials.
    return held ? 0 : 1;
}
