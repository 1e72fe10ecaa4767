// The postings' keys against the same postings without them, in turns, on
// venues whose key tables hold a venue's years of postings first (default
// 550,000 rows: five years of 300 a day):
//  * a cash posting without a member (a deposit of 押金管理: its row and its
//    takings row) through the shared posting (lobbix::PostMemberMoney), with
//    its key recorded in its transaction and without (the posting as it was
//    before it kept its key), beside the same without its key but with one
//    statement more in its transaction (a key's decision read by its token,
//    a log row written): what one statement's round trip costs;
//  * 消费登记 of five lines on a guest's open bill (one transaction of the
//    main database) and 次卡消费 of one use (one of the member database), on
//    a generated venue, pressed through their press series (the key made of
//    what they post, recorded with their rows, and the press written down
//    on the workstation, synced, before its commit and struck out after
//    it), posted with a key but no press series (no record written), and
//    without a key.
// Budget: a key costs one statement more, and a press through its series
// at most 5 ms (median) with the workstation's record written and synced;
// prints the statements and the median times (at least five runs each).
// The record is kept in a folder of the bench's own beside its SQLite
// files (TMPDIR: a disk's, as a workstation's home folder is).
//
//   PostingKeyBench [benchmark options]
//
// SUITE_BENCH_POSTINGS: the rows filled in first; SUITE_BENCH_PG: a
// PostgreSQL server's connection text (as tools/pg-test-cluster.sh writes
// it) to run there too.

#include "BareReplay.h"
#include "RunTimes.h"
#include "VenueHistory.h"

#include <consumption/ConsumptionPosting.h>
#include <members/MemberPostings.h>
#include <money/MemberMoney.h>
#include <Varnik/PressRecord.h>
#include <Varnik/PressSeries.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/FaultInjection.h>
#include <Varnik/TwoDatabasePosting.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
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

// What the workstation's record may add to a press (ms, median), written
// and synced before its commit and struck out after it.
constexpr double kRecordBudget = 5.0;

// How a desk press is posted.
enum class Pressed { WithoutKey, KeyOnly, ThroughSeries };

const std::pair<Pressed, const char*> kPresses[] = {
    {Pressed::WithoutKey, "/without key"},
    {Pressed::KeyOnly, "/with key"},
    {Pressed::ThroughSeries, "/through its series"},
};

// A generated venue (both databases) whose key tables hold years of postings.
struct DeskVenue {
    QString mainConnection;
    QString memberConnection;
    CADODatabase main;
    CADODatabase member;
    venuehistory::HistoryShape shape;
    std::vector<COrderItem> lines;
    bool ok = false;

    DeskVenue(const QString& mainText, const QString& memberText, bool postgres, int postings)
        : mainConnection(mainText)
        , memberConnection(memberText)
    {
        QString error;
        if (postgres) {
            tablor::DropDatabase(mainConnection, error);
            tablor::DropDatabase(memberConnection, error);
        }
        shape.days = 30;
        shape.rooms = 50;
        shape.today = QDate::currentDate();
        if (!venuehistory::Generate(mainConnection, memberConnection, shape, error) || !main.Open(mainConnection)
            || !member.Open(memberConnection)) {
            std::fprintf(stderr, "%s\n", error.toUtf8().constData());
            return;
        }
        main.RunInTransaction([&] {
            tablor::Execute(main,
                            QStringLiteral("insert into tbl_jz_Posting (strPostingToken, strPostingKey, nCommitted, "
                                           "dtDecided) with recursive n(i) as (select 1 union all select i+1 from n "
                                           "where i<?) select 'bench:'||i, 'consumption:'||i, 1, GetDate() from n"),
                            {postings});
        });
        member.RunInTransaction([&] {
            tablor::Execute(member,
                            QStringLiteral("insert into tbl_Member_Posting (strPostingKey, strPostingToken, nState, "
                                           "strMemberNumber, fRemainChange, fIntegralChange, fxnczChange, nUsesChange, "
                                           "nCreditLater, dtCreated, dtFinished) with recursive n(i) as (select 1 "
                                           "union all select i+1 from n where i<?) select 'countuse:'||i, 'bench:'||i, "
                                           "1, ?, 0, 0, 0, -1, 2, GetDate(), GetDate() from n"),
                            {postings, venuehistory::MemberNumber(1)});
            tablor::Execute(member, QStringLiteral("update tbl_Member_Manage set nyxcs=100000000 where strMemberNumber=?"),
                            {venuehistory::MemberNumber(1)});
        });
        if (postgres) {
            CADORecordset analyse(&main);
            analyse.Execute(QStringLiteral("analyze tbl_jz_Posting"));
            CADORecordset analyseMember(&member);
            analyseMember.Execute(QStringLiteral("analyze tbl_Member_Posting"));
        }
        for (int item = 1; item <= 5; ++item) {
            COrderItem line;
            line.m_nItemId = item;
            line.m_strName = QStringLiteral("商品%1").arg(item);
            line.m_fPrice = 10 + item;
            line.m_fQuantity = 1;
            line.m_strDept = QStringLiteral("客房部");
            lines.push_back(line);
        }
        ok = true;
    }

    consumption::OrderInput Order()
    {
        consumption::OrderInput input;
        input.number = venuehistory::RoomName(0);
        for (const COrderItem& line : lines)
            input.lines.push_back(&line);
        input.mayEditPrinted = true;
        input.context = {venuehistory::kVenueKind, 1, QStringLiteral("admin"), QDateTime::currentDateTime()};
        input.stands = consumption::OrderThatStands(input, venuehistory::OpenBillNumber(shape, 0));
        return input;
    }

    members::CountUseInput Use()
    {
        members::CountUseInput input;
        input.memberNo = venuehistory::MemberNumber(1);
        input.uses = 1;
        input.desk.account = 1;
        input.desk.operatorName = QStringLiteral("admin");
        input.desk.venueKind = venuehistory::kVenueKind;
        input.desk.now = QDateTime::currentDateTime();
        return input;
    }

    // 消费登记 of the five lines: through a press series, with a key of its
    // own and no series, or straight (no key).
    bool PostOrder(Pressed pressed)
    {
        consumption::OrderInput input = Order();
        if (pressed != Pressed::ThroughSeries) {
            if (pressed == Pressed::KeyOnly)
                input.key = QStringLiteral("order:") + QUuid::createUuid().toString(QUuid::WithoutBraces);
            return consumption::PostOrder(main, input).outcome == ConsumptionOutcome::Posted;
        }
        PressSeries series(QStringLiteral("order"));
        ConsumptionResult result;
        series.Press(&main, nullptr, consumption::OrderContent(input, venuehistory::OpenBillNumber(shape, 0)),
                     input.stands, [&](const QString& key) {
                         input.key = key;
                         result = consumption::PostOrder(main, input);
                         return result.press;
                     });
        return result.outcome == ConsumptionOutcome::Posted;
    }

    // 次卡消费 of one use: through a press series, with a key of its own and
    // no series, or straight (no key).
    bool UseCount(Pressed pressed)
    {
        members::CountUseInput input = Use();
        if (pressed != Pressed::ThroughSeries) {
            if (pressed == Pressed::KeyOnly)
                input.key = QStringLiteral("countuse:") + QUuid::createUuid().toString(QUuid::WithoutBraces);
            return members::UseCount(main, member, input).outcome == members::MemberOutcome::Done;
        }
        PressSeries series(QStringLiteral("countuse"));
        members::MemberResult result;
        series.Press(&main, &member, members::CountUseContent(input), members::CountUseThatStands(input),
                     [&](const QString& key) {
                         input.key = key;
                         result = members::UseCount(main, member, input);
                         return result.press;
                     });
        return result.outcome == members::MemberOutcome::Done;
    }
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

void BM_Desk(benchmark::State& state, DeskVenue* venue, const std::string& engine)
{
    const auto round = [&] {
        for (const auto& [pressed, suffix] : kPresses) {
            TimeRun(engine + "/order" + suffix, [&, pressed = pressed] {
                if (!venue->PostOrder(pressed))
                    state.SkipWithError("the order was not posted");
            });
            TimeRun(engine + "/count use" + suffix, [&, pressed = pressed] {
                if (!venue->UseCount(pressed))
                    state.SkipWithError("the use was not taken");
            });
        }
    };
    for (auto _ : state)
        round();
    while (venuehistory::RunCount(engine + "/count use/through its series") < venuehistory::kMedianRuns)
        round();
}

// The workstation's record alone, no database: a press written down as
// its posting records its key (its file written and synced) and struck out
// (left blank, synced off the press's way), and the look-up each press
// makes first (the record's folder read for presses of its kind). Presses
// come apart as at a desk: the sync of the one struck out before is over
// (untimed) when the next is written.
void BM_Record(benchmark::State& state)
{
    const auto round = [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        TimeRun("record/write, sync and strike out", [&] {
            pressrecord::PressUnderWay press({QStringLiteral("order"), QString(), KeyPlace::Main,
                                              QStringLiteral("digest"), QStringLiteral("series"),
                                              pressrecord::Databases{QStringLiteral("bench"), QString()},
                                              PostingThatStands{}});
            pressrecord::AnnounceKey(QStringLiteral("order:") + QUuid::createUuid().toString(QUuid::WithoutBraces),
                                     KeyPlace::Main);
            press.WriteOff();
        });
        TimeRun("record/look-up", [&] {
            if (!pressrecord::FindEarlier(QStringLiteral("order"), {QStringLiteral("bench"), QString()}).presses.empty())
                state.SkipWithError("a press was left written down");
        });
    };
    for (auto _ : state)
        round();
    while (venuehistory::RunCount("record/look-up") < venuehistory::kMedianRuns)
        round();
}

void PrintRecordBudget()
{
    const std::map<std::string, double> medians = MedianTimes();
    const double written = medians.count("record/write, sync and strike out")
                               ? medians.at("record/write, sync and strike out")
                               : 0.0;
    const double lookUp = medians.count("record/look-up") ? medians.at("record/look-up") : 0.0;
    std::printf("the workstation's record (%s): a press written, synced and struck out %.3f ms, the look-up "
                "before a press %.3f ms: %s\n",
                qPrintable(pressrecord::Folder()), written, lookUp,
                written + lookUp <= kRecordBudget ? "within 5 ms, met" : "NOT met");
}

// The statements one run of `work` runs.
int StatementsOf(const std::function<void()>& work)
{
    tablor::testing::ClearFaults();
    work();
    const int run = tablor::testing::StatementsRun();
    tablor::testing::ClearFaults();
    return run;
}

void PrintDeskBudgets(const std::vector<std::pair<std::string, DeskVenue*>>& engines)
{
    const std::map<std::string, double> medians = MedianTimes();
    for (const auto& [engine, venue] : engines) {
        const auto median = [&](const std::string& name) {
            const auto found = medians.find(engine + name);
            return found == medians.end() ? 0.0 : found->second;
        };
        const auto print = [&](const char* what, const std::string& name,
                               const std::function<bool(Pressed)>& post) {
            const int without = StatementsOf([&] { post(Pressed::WithoutKey); });
            const int with = StatementsOf([&] { post(Pressed::KeyOnly); });
            const int pressed = StatementsOf([&] { post(Pressed::ThroughSeries); });
            const double time = median(name + "/without key");
            const double keyed = median(name + "/with key");
            const double series = median(name + "/through its series");
            std::printf("%s: %s %.3f ms without its key (%d statements); its key adds %d statement, %.3f ms "
                        "(the deposit's one insert more: %.3f ms): %s; through its press series %.3f ms "
                        "(%d statements), the workstation's record (written, synced, struck out) adds %.3f ms: %s\n",
                        engine.c_str(), what, time, without, with - without, keyed - time,
                        median("/one insert more") - median("/without key"),
                        with - without == 1 ? "one statement more, met" : "NOT met", series, pressed, series - keyed,
                        series - keyed <= kRecordBudget && pressed == with ? "no statement more, within 5 ms, met"
                                                                          : "NOT met");
        };
        print("消费登记 of 5 lines", "/order", [&](Pressed pressed) { return venue->PostOrder(pressed); });
        print("次卡消费 of one use", "/count use", [&](Pressed pressed) { return venue->UseCount(pressed); });
    }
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
    // The presses' record on the same disk as the databases, never the account's.
    pressrecord::SetFolder(folder.path() + QStringLiteral("/unknown-presses"));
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
    std::vector<std::pair<std::string, std::unique_ptr<DeskVenue>>> desks;
    desks.emplace_back("SQLite", std::make_unique<DeskVenue>(venuehistory::SqliteConnection(folder.path(),
                                                                                             QStringLiteral("deskmain")),
                                                             venuehistory::SqliteConnection(folder.path(),
                                                                                             QStringLiteral("deskmember")),
                                                             false, postings));
    if (!server.isEmpty())
        desks.emplace_back("PostgreSQL",
                           std::make_unique<DeskVenue>(server + QStringLiteral(";Initial Catalog=posting_key_bench_main"),
                                                       server + QStringLiteral(";Initial Catalog=posting_key_bench_member"),
                                                       true, postings));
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

    std::vector<std::pair<std::string, DeskVenue*>> deskEngines;
    for (auto& [engine, venue] : desks) {
        if (!venue->ok) {
            std::fprintf(stderr, "cannot prepare the %s desk venue\n", engine.c_str());
            continue;
        }
        DeskVenue* v = venue.get();
        deskEngines.emplace_back(engine, v);
        benchmark::RegisterBenchmark((engine + "/order and count use in turns").c_str(), BM_Desk, v, engine)
            ->Unit(benchmark::kMillisecond);
    }

    benchmark::RegisterBenchmark("record written and looked up", BM_Record)->Unit(benchmark::kMillisecond);

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintBudgets(engines);
    PrintDeskBudgets(deskEngines);
    PrintRecordBudget();
    for (auto& [engine, venue] : venues) {
        venue->main.Close();
        if (engine == "PostgreSQL") {
            QString error;
            tablor::DropDatabase(venue->connection, error);
        }
    }
    for (auto& [engine, venue] : desks) {
        venue->main.Close();
        venue->member.Close();
        if (engine == "PostgreSQL") {
            QString error;
            tablor::DropDatabase(venue->mainConnection, error);
            tablor::DropDatabase(venue->memberConnection, error);
        }
    }
    return 0;
}
