// A cash posting without a member (a deposit of 押金管理: its row and its
// takings row) through the shared posting (lobbix::PostMemberMoney), with
// its key recorded in its transaction and without (the posting as it was
// before it kept its key), beside the same without its key but with one
// statement more in its transaction (a key's decision read by its token,
// a log row written), in turns. The decisions' table holds a venue's years
// of postings first (default 550,000 rows: five years of 300 a day).
// Budget: the key costs one statement more; prints the statements and the
// median times (at least five runs each).
//
//   PostingKeyBench [benchmark options]
//
// SUITE_BENCH_POSTINGS: the decisions filled in first; SUITE_BENCH_PG: a
// PostgreSQL server's connection text (as tools/pg-test-cluster.sh writes
// it) to run there too.

#include "BareReplay.h"
#include "RunTimes.h"

#include <money/MemberMoney.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/FaultInjection.h>
#include <Varnik/TwoDatabasePosting.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using venuehistory::MedianTimes;
using venuehistory::TimeRun;

struct Venue {
    QString connection;
    CADODatabase main;
    bool ok = false;

    Venue(const QString& text, bool postgres, int postings)
        : connection(text)
    {
        if (!venuehistory::MakeEmptyMainDatabase(connection, postgres) || !main.Open(connection))
            return;
        // Years of decisions, as many postings have left them.
        main.RunInTransaction([&] {
            tablor::Execute(main,
                            QStringLiteral("insert into tbl_jz_Posting (strPostingToken, strPostingKey, nCommitted, "
                                           "dtDecided) with recursive n(i) as (select 1 union all select i+1 from n "
                                           "where i<?) select 'bench:'||i, 'deskdeposit:'||i, 1, GetDate() from n"),
                            {postings});
        });
        // PostgreSQL plans with the statistics its autovacuum would have; an
        // SQLite file has none unless the suite gathers them.
        if (postgres) {
            CADORecordset analyse(&main);
            analyse.Execute(QStringLiteral("analyze tbl_jz_Posting"));
        }
        ok = true;
    }

    // The deposit's steps under `key` (empty: none recorded).
    lobbix::MoneyPostingSteps Deposit(const QString& key)
    {
        lobbix::MoneyPostingSteps steps;
        steps.key = key;
        steps.stands = {QStringLiteral("押金"), QStringLiteral("收取"), 200.0, QString()};
        steps.writeMain = [](CADODatabase& db) {
            const QDateTime now = QDateTime::currentDateTime();
            tablor::Execute(db,
                            QStringLiteral("insert into tbl_cz_yjgl (strfjh, strName, strZj, fyjje, Dtsj, strbz, "
                                           "nzhindex, strdlzh, nZt) values ('A01', '', '', 200, ?, '', 1, 'admin', 0)"),
                            {now});
            tablor::Execute(db,
                            QStringLiteral("insert into tbl_jz_skjl (nlxbh, strczlx, ffkje, fxj, fyhk, dtjzsj, "
                                           "nzhindex, strdlzh, nxtlbIndex, fySq, fysqwc) values (2, '收取押金', 200, "
                                           "200, 0, ?, 1, 'admin', 2, 0, 0)"),
                            {now});
        };
        return steps;
    }
};

QString NewKey()
{
    return QStringLiteral("deskdeposit:") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// What a posting adds to the deposit without its key.
enum class Added { Nothing, Key, Read, Insert };

// The deposit's steps with what `added` adds to its transaction: its key,
// or one statement more (a key's decision read by its token, or a log row
// written).
lobbix::MoneyPostingSteps DepositWith(Venue& venue, Added added)
{
    lobbix::MoneyPostingSteps steps = venue.Deposit(added == Added::Key ? NewKey() : QString());
    const auto rows = steps.writeMain;
    if (added == Added::Read)
        steps.writeMain = [rows](CADODatabase& db) {
            PostingKeyRecorded(db, NewKey());
            rows(db);
        };
    if (added == Added::Insert)
        steps.writeMain = [rows](CADODatabase& db) {
            tablor::Execute(db, QStringLiteral("insert into tbl_system_logm (nzhindex,Datecz,strsj) values (1,GetDate(),?)"),
                            {NewKey()});
            rows(db);
        };
    return steps;
}

const std::pair<Added, const char*> kVariants[] = {
    {Added::Nothing, "/without key"},
    {Added::Key, "/with key"},
    {Added::Read, "/one read more"},
    {Added::Insert, "/one insert more"},
};

// Each in turn, so a machine's load weighs on each alike.
void BM_Deposit(benchmark::State& state, Venue* venue, const std::string& engine)
{
    const auto round = [&] {
        for (const auto& [added, name] : kVariants)
            TimeRun(engine + name, [&] {
                const lobbix::MoneyPostingResult posted =
                    lobbix::PostMemberMoney(venue->main, nullptr, DepositWith(*venue, added));
                if (posted.end != lobbix::MoneyEnd::Posted)
                    state.SkipWithError(posted.message.toStdString().c_str());
            });
    };
    for (auto _ : state)
        round();
    while (venuehistory::RunCount(engine + "/with key") < venuehistory::kMedianRuns)
        round();
}

// The statements one deposit runs with `added`.
int StatementsOf(Venue& venue, Added added)
{
    tablor::testing::ClearFaults();
    lobbix::PostMemberMoney(venue.main, nullptr, DepositWith(venue, added));
    const int run = tablor::testing::StatementsRun();
    tablor::testing::ClearFaults();
    return run;
}

void PrintBudgets(const std::vector<std::pair<std::string, Venue*>>& engines)
{
    const std::map<std::string, double> medians = MedianTimes();
    for (const auto& [engine, venue] : engines) {
        const auto median = [&](const char* name) {
            const auto found = medians.find(engine + name);
            return found == medians.end() ? 0.0 : found->second;
        };
        const double without = median("/without key");
        const int statements = StatementsOf(*venue, Added::Nothing);
        const int withKey = StatementsOf(*venue, Added::Key);
        std::printf("%s: deposit %.3f ms without its key (%d statements); its key adds %d statement, %.3f ms; "
                    "one read more adds %.3f ms, one insert more %.3f ms: %s\n",
                    engine.c_str(), without, statements, withKey - statements, median("/with key") - without,
                    median("/one read more") - without, median("/one insert more") - without,
                    withKey - statements == 1 ? "one statement more, met" : "NOT met");
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    const int postings = qEnvironmentVariableIsSet("SUITE_BENCH_POSTINGS")
                             ? qEnvironmentVariableIntValue("SUITE_BENCH_POSTINGS")
                             : 550000;

    QTemporaryDir folder;
    std::vector<std::pair<std::string, std::unique_ptr<Venue>>> venues;
    venues.emplace_back(
        "SQLite",
        std::make_unique<Venue>(QStringLiteral("Provider=SQLite;Data Source=%1;Initial Catalog=main").arg(folder.path()),
                                false, postings));
    const QString server = qEnvironmentVariable("SUITE_BENCH_PG");
    if (!server.isEmpty())
        venues.emplace_back("PostgreSQL",
                            std::make_unique<Venue>(server + QStringLiteral(";Initial Catalog=posting_key_bench"), true,
                                                    postings));
    std::vector<std::pair<std::string, Venue*>> engines;
    for (auto& [engine, venue] : venues) {
        if (!venue->ok) {
            std::fprintf(stderr, "cannot prepare the %s venue\n", engine.c_str());
            continue;
        }
        Venue* v = venue.get();
        engines.emplace_back(engine, v);
        benchmark::RegisterBenchmark((engine + "/deposit in turns").c_str(), BM_Deposit, v, engine)
            ->Unit(benchmark::kMillisecond);
    }

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintBudgets(engines);
    for (auto& [engine, venue] : venues) {
        venue->main.Close();
        if (engine == "PostgreSQL") {
            QString error;
            tablor::DropDatabase(venue->connection, error);
        }
    }
    return 0;
}
