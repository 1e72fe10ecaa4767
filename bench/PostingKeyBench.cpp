// A cash posting without a member (a deposit of 押金管理: its row and its
// takings row) through the shared posting (lobbix::PostMemberMoney), with
// its key recorded in its transaction and without (the posting as it was
// before it kept its key), beside one statement's round trip (the read of a
// key's decision by its token). The decisions' table holds a venue's years
// of postings first (default 550,000 rows: five years of 300 a day).
// Budget: the key costs at most one statement's round trip more, on the
// median runs (at least five).
//
//   PostingKeyBench [benchmark options]
//
// SUITE_BENCH_POSTINGS: the decisions filled in first; SUITE_BENCH_PG: a
// PostgreSQL server's connection text (as tools/pg-test-cluster.sh writes
// it) to run there too.

#include "RunTimes.h"

#include <money/MemberMoney.h>

#include <Schemore/SchemaProcedure.h>
#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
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

using venuehistory::CompleteRuns;
using venuehistory::MedianTimes;
using venuehistory::TimeRun;

struct Venue {
    QString connection;
    CADODatabase main;
    bool ok = false;

    Venue(const QString& text, bool postgres, int postings)
        : connection(text)
    {
        QString error;
        if (postgres)
            tablor::DropDatabase(connection, error);
        schemore::PrepareReport report;
        schemore::PrepareOptions options;
        options.compact = false;
        if (!tablor::CreateDatabase(connection, error) || !schemore::PrepareMainDatabase(connection, report, options)
            || !main.Open(connection))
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

void BM_Deposit(benchmark::State& state, Venue* venue, bool withKey, const std::string& name)
{
    const auto post = [&] {
        const lobbix::MoneyPostingResult posted =
            lobbix::PostMemberMoney(venue->main, nullptr, venue->Deposit(withKey ? NewKey() : QString()));
        if (posted.end != lobbix::MoneyEnd::Posted)
            state.SkipWithError(posted.message.toStdString().c_str());
    };
    for (auto _ : state)
        TimeRun(name, post);
    CompleteRuns(name, post, [] {});
}

void BM_OneStatement(benchmark::State& state, Venue* venue, const std::string& name)
{
    const auto read = [&] { PostingKeyRecorded(venue->main, NewKey()); };
    for (auto _ : state)
        TimeRun(name, read);
    CompleteRuns(name, read, [] {});
}

void PrintBudgets(const std::vector<std::string>& engines)
{
    const std::map<std::string, double> medians = MedianTimes();
    for (const std::string& engine : engines) {
        const auto with = medians.find(engine + "/with key");
        const auto without = medians.find(engine + "/without key");
        const auto statement = medians.find(engine + "/one statement");
        if (with == medians.end() || without == medians.end() || statement == medians.end())
            continue;
        const double extra = with->second - without->second;
        std::printf("%s: deposit %.3f ms with its key, %.3f ms without: %.3f ms more; one statement %.3f ms: %s\n",
                    engine.c_str(), with->second, without->second, extra, statement->second,
                    extra <= statement->second ? "met" : "NOT met");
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
    std::vector<std::string> engines;
    for (auto& [engine, venue] : venues) {
        if (!venue->ok) {
            std::fprintf(stderr, "cannot prepare the %s venue\n", engine.c_str());
            continue;
        }
        engines.push_back(engine);
        Venue* v = venue.get();
        benchmark::RegisterBenchmark((engine + "/without key").c_str(), BM_Deposit, v, false, engine + "/without key")
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((engine + "/with key").c_str(), BM_Deposit, v, true, engine + "/with key")
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((engine + "/one statement").c_str(), BM_OneStatement, v, engine + "/one statement")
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
