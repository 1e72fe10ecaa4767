// Reading 100,000 rows of 10 columns (texts, integers, doubles, a date)
// through CADORecordset, by column name and by column index, beside the
// bare read: the engine's C API reading every value into the same types the
// recordset hands out (QString, int, double, a local QDateTime). Prints the
// time ratio per engine, on the median run of each (every run is one read
// of the rows, at least five of them), and the memory of the loaded rows
// against their raw size. Target: at most 2 times on each engine, for both.
//
//   TablorReadBench [benchmark options]
//
// PostgreSQL runs when SUITE_BENCH_PG holds a server's connection text
// ("Provider=PostgreSQL;Data Source=127.0.0.1:5432;User ID=...;Password=...",
// as tools/pg-test-cluster.sh writes it).

#include "RunTimes.h"

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/ConnectionString.h>
#include <Tablor/MemoryUse.h>

#include <platform/DateTime.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <charconv>
#include <cstdio>
#include <malloc.h>
#include <map>
#include <memory>
#include <string>

namespace {

// Rows that Fill writes and that TimedRuns counts for each iteration, so the rate the benchmark
// prints is rows a second.
constexpr int kRows = 100000;

// The column order is a contract: "select *" hands the columns out in it, and SqliteBare,
// PostgresBare and WalkByIndex read positions 0 (id) to 9 (strroom) with a fixed type for each. A
// column moved here must move there and in kCreatePostgres too.
const char* const kCreateSqlite =
    "create table bench (id integer primary key, strname varchar(20), strcode char(8), fprice float, nqty int, "
    "famount float, dtstart datetime, strnote varchar(50), nstate int, strroom varchar(10))";
// timestamp(0) keeps whole seconds, so a date arrives as the 19 characters DateOf accepts. char(8)
// is filled up with blanks, so strcode reads as 8 characters here and as written on SQLite.
const char* const kCreatePostgres =
    "create table bench (id integer primary key, strname varchar(20), strcode char(8), fprice double precision, "
    "nqty integer, famount double precision, dtstart timestamp(0), strnote varchar(50), nstate integer, "
    "strroom varchar(10))";

// Writes values that follow from the row number alone, so each run of the program reads the same
// data. Row 8 has price 12.5 + 1 = 13.5, quantity 8, amount 108, time 08:08 on the first day, code
// C8 and room 108. The table must be empty, since id is the primary key and starts at 0.
void Fill(CADODatabase& db)
{
    CADORecordset rs(&db);
    // One transaction holds all the inserts; a commit for each of the 100,000 would make the
    // preparation very slow.
    db.BeginTrans();
    const QDateTime start(QDate(2026, 1, 1), QTime(8, 0));
    for (int i = 0; i < kRows; ++i) {
        rs.Open(QStringLiteral("insert into bench values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {i, QStringLiteral("客人%1").arg(i), QStringLiteral("C%1").arg(i % 1000), 12.5 + i % 7, i % 9,
                 (12.5 + i % 7) * (i % 9), start.addSecs(i * 60), QStringLiteral("备注 note %1").arg(i),
                 i % 4, QStringLiteral("%1").arg(100 + i % 300)});
    }
    db.CommitTrans();
}

// ---------------------------------------------------------------- bare reads

struct Checksum {
    // The sums are handed to DoNotOptimize so that the compiler cannot drop the decoding; the
    // paths' sums are not compared with each other.
    qint64 integers = 0;
    double amounts = 0;
    // Counted in UTF-16 units, not in the engine's bytes: "客人7" adds 3 here but 7 to RawSize.
    qsizetype characters = 0;
    // Stays 0 with the rows Fill writes, which lie whole minutes apart; asking for the second
    // still needs the date.
    qint64 seconds = 0;
};

// Takes the characters as digits without checking them, so the caller must know the layout. "08"
// goes to 0, then to 0 * 10 + 8 = 8.
int Digits(const char* text, int count)
{
    int value = 0;
    for (int i = 0; i < count; ++i)
        value = value * 10 + (text[i] - '0');
    return value;
}

// A stored "yyyy-MM-dd HH:mm:ss" as the local date the recordset gives.
QDateTime DateOf(const char* text, int length)
{
    // Checked before any character is touched: a null value has length 0 and gives an invalid
    // date, and so does a time with fractions of a second.
    if (length != 19)
        return {};
    return QDateTime(QDate(Digits(text, 4), Digits(text + 5, 2), Digits(text + 8, 2)),
                     QTime(Digits(text + 11, 2), Digits(text + 14, 2), Digits(text + 17, 2)));
}

int IntOf(const char* text, int length)
{
    int value = 0;
    // Bounded by the length and independent of the locale. The result code is not looked at: text
    // that is no number, or one too large for an int, leaves the 0 set above.
    std::from_chars(text, text + length, value);
    return value;
}

double DoubleOf(const char* text, int length)
{
    double value = 0;
    std::from_chars(text, text + length, value);
    return value;
}

// Raw size of the values: 4 bytes an integer, 8 a double or a date, the
// UTF-8 bytes of a text as the engine hands them out.
struct RawSize {
    // Filled only when a read is given a RawSize; the timed runs pass null and do not pay for the
    // counting.
    qint64 bytes = 0;
};

// One whole read, from preparing the statement to releasing it, so that a timed run carries the
// full cost, as a newly opened recordset does.
void SqliteBare(sqlite3* db, Checksum& sum, RawSize* raw)
{
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "select * from bench", -1, &statement, nullptr);
    auto text = [&](int column) {
        const int length = sqlite3_column_bytes(statement, column);
        if (raw)
            raw->bytes += length;
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)), length);
    };
    while (sqlite3_step(statement) == SQLITE_ROW) {
        sum.integers += sqlite3_column_int(statement, 0);
        sum.characters += text(1).size();
        sum.characters += text(2).size();
        sum.amounts += sqlite3_column_double(statement, 3);
        sum.integers += sqlite3_column_int(statement, 4);
        sum.amounts += sqlite3_column_double(statement, 5);
        sum.seconds += DateOf(reinterpret_cast<const char*>(sqlite3_column_text(statement, 6)),
                              sqlite3_column_bytes(statement, 6))
                           .time()
                           .second();
        sum.characters += text(7).size();
        sum.integers += sqlite3_column_int(statement, 8);
        sum.characters += text(9).size();
        // The six columns that are not text, in column order: id, fprice, nqty, famount, dtstart,
        // nstate. That is 36 bytes a row, 3,600,000 for the table; the text lengths were added in
        // `text`.
        if (raw)
            raw->bytes += 4 + 8 + 4 + 8 + 8 + 4;
    }
    // Has to come before the handle is closed: sqlite3_close refuses while a statement is still
    // open.
    sqlite3_finalize(statement);
}

// Row by row (libpq's single-row mode), as the recordset fetches: the whole
// result is never held by libpq at once.
void PostgresBare(PGconn* connection, Checksum& sum, RawSize* raw)
{
    // PQsendQuery asks for the values as text, which is why IntOf, DoubleOf and DateOf have to
    // parse them.
    PQsendQuery(connection, "select * from bench");
    // Takes effect only between sending the query and the first PQgetResult.
    PQsetSingleRowMode(connection);
    // Has to run until PQgetResult gives null; until then the connection is busy and the next run
    // could not send its query.
    while (PGresult* result = PQgetResult(connection)) {
        // Each row comes as a result of its own, and an empty one with another status closes the
        // set. That one, like an error, counts 0 rows and is only cleared.
        const int rows = PQresultStatus(result) == PGRES_SINGLE_TUPLE ? PQntuples(result) : 0;
        auto text = [&](int row, int column) {
            const int length = PQgetlength(result, row, column);
            if (raw)
                raw->bytes += length;
            return QString::fromUtf8(PQgetvalue(result, row, column), length);
        };
        auto integer = [&](int row, int column) {
            return IntOf(PQgetvalue(result, row, column), PQgetlength(result, row, column));
        };
        auto number = [&](int row, int column) {
            return DoubleOf(PQgetvalue(result, row, column), PQgetlength(result, row, column));
        };
        for (int row = 0; row < rows; ++row) {
            sum.integers += integer(row, 0);
            sum.characters += text(row, 1).size();
            sum.characters += text(row, 2).size();
            sum.amounts += number(row, 3);
            sum.integers += integer(row, 4);
            sum.amounts += number(row, 5);
            sum.seconds += DateOf(PQgetvalue(result, row, 6), PQgetlength(result, row, 6)).time().second();
            sum.characters += text(row, 7).size();
            sum.integers += integer(row, 8);
            sum.characters += text(row, 9).size();
            if (raw)
                raw->bytes += 4 + 8 + 4 + 8 + 8 + 4;
        }
        PQclear(result);
    }
}

// ---------------------------------------------------------------- through the recordset

void WalkByName(CADORecordset& rs, Checksum& sum)
{
    // Expects the recordset on its first row and leaves it past the last, so each walk needs a new
    // Open. The columns and their order are those of the bare reads, so only the way to a value
    // differs.
    while (!rs.IsEOF()) {
        sum.integers += rs.FieldInt(QStringLiteral("id"));
        sum.characters += rs.FieldString(QStringLiteral("strname")).size();
        sum.characters += rs.FieldString(QStringLiteral("strcode")).size();
        sum.amounts += rs.FieldFloat(QStringLiteral("fprice"));
        sum.integers += rs.FieldInt(QStringLiteral("nqty"));
        sum.amounts += rs.FieldFloat(QStringLiteral("famount"));
        sum.seconds += rs.FieldODT(QStringLiteral("dtstart")).time().second();
        sum.characters += rs.FieldString(QStringLiteral("strnote")).size();
        sum.integers += rs.FieldInt(QStringLiteral("nstate"));
        sum.characters += rs.FieldString(QStringLiteral("strroom")).size();
        rs.MoveNext();
    }
}

void WalkByIndex(CADORecordset& rs, Checksum& sum)
{
    while (!rs.IsEOF()) {
        sum.integers += rs.FieldInt(0);
        sum.characters += rs.FieldString(1).size();
        sum.characters += rs.FieldString(2).size();
        sum.amounts += rs.FieldFloat(3);
        sum.integers += rs.FieldInt(4);
        sum.amounts += rs.FieldFloat(5);
        sum.seconds += rs.FieldODT(6).time().second();
        sum.characters += rs.FieldString(7).size();
        sum.integers += rs.FieldInt(8);
        sum.characters += rs.FieldString(9).size();
        rs.MoveNext();
    }
}

// Runs `read` once per iteration of `state`, each a run of `name`, and
// then until `name` has the runs a median rests on.
template <class Read>
void TimedRuns(benchmark::State& state, const std::string& name, Read read)
{
    for (auto _ : state)
        venuehistory::TimeRun(name, read);
    // Outside the loop, so these additional runs enter the medians but neither the framework's own
    // times nor the rows counted below.
    venuehistory::CompleteRuns(name, read, [] {});
    state.SetItemsProcessed(state.iterations() * kRows);
}

void ReadThroughRecordset(CADODatabase& db, benchmark::State& state, const std::string& name, bool byName)
{
    // The recordset is made and destroyed within the run, so opening, fetching, decoding and
    // releasing are all timed.
    TimedRuns(state, name, [&] {
        Checksum sum;
        CADORecordset rs(&db);
        rs.Open(QStringLiteral("select * from bench"));
        if (byName)
            WalkByName(rs, sum);
        else
            WalkByIndex(rs, sum);
        benchmark::DoNotOptimize(sum);
    });
}

// Bytes the recordset holds once the rows are loaded: what it took from the
// heap (small and large allocations) and the blocks it mapped itself.
qint64 HeldBytes()
{
    const struct mallinfo2 heap = mallinfo2();
    return qint64(heap.uordblks) + qint64(heap.hblkhd) + tablor::MappedResultBytes();
}

qint64 LoadedBytes(CADODatabase& db)
{
    // The result is the difference of two readings, so whatever else is allocated in between and
    // kept would count as well.
    const qint64 before = HeldBytes();
    auto rs = std::make_unique<CADORecordset>(&db);
    rs->Open(QStringLiteral("select * from bench"));
    // Read while the recordset still holds its rows; after the reset they would be missing from
    // the figure.
    const qint64 after = HeldBytes();
    rs.reset();
    return after - before;
}

// ---------------------------------------------------------------- SQLite

struct SqliteFixture {
    // Declared before `db` and so destroyed after it: the database is closed before its folder is
    // removed.
    QTemporaryDir folder;
    QString connection;
    CADODatabase db;
    SqliteFixture()
    {
        connection = QStringLiteral("Provider=SQLite;Data Source=%1;Initial Catalog=bench").arg(folder.path());
        QString error;
        tablor::CreateDatabase(connection, error);
        db.Open(connection);
        CADORecordset rs(&db);
        rs.Open(QString::fromLatin1(kCreateSqlite));
        Fill(db);
    }
    sqlite3* OpenBare() const
    {
        const QByteArray path = (folder.path() + QStringLiteral("/bench.db")).toLocal8Bit();
        sqlite3* handle = nullptr;
        sqlite3_open_v2(path.constData(), &handle, SQLITE_OPEN_READONLY, nullptr);
        return handle;
    }
};

SqliteFixture& Sqlite()
{
    // Made on the first call and kept to the end of the program. The first SQLite benchmark to run
    // fills the table before its timed loop starts.
    static SqliteFixture fixture;
    return fixture;
}

void BM_SqliteBare(benchmark::State& state)
{
    // Opened outside the timed part, as `db` is already open when the recordset is timed.
    sqlite3* db = Sqlite().OpenBare();
    TimedRuns(state, "SQLite/bare", [&] {
        Checksum sum;
        SqliteBare(db, sum, nullptr);
        benchmark::DoNotOptimize(sum);
    });
    sqlite3_close(db);
}

void BM_SqliteByName(benchmark::State& state)
{
    ReadThroughRecordset(Sqlite().db, state, "SQLite/recordset by name", true);
}

void BM_SqliteByIndex(benchmark::State& state)
{
    ReadThroughRecordset(Sqlite().db, state, "SQLite/recordset by index", false);
}

// ---------------------------------------------------------------- PostgreSQL

struct PostgresFixture {
    QString connection;
    CADODatabase db;
    bool ready = false;
    explicit PostgresFixture(const QString& server)
    {
        connection = server.trimmed() + QStringLiteral(";Initial Catalog=tablor_bench");
        QString error;
        // Drops a database of this name left from an earlier run, with all it holds. A first run
        // finds none, so the answer is not looked at.
        tablor::DropDatabase(connection, error);
        if (!tablor::CreateDatabase(connection, error) || !db.Open(connection))
            return;
        CADORecordset rs(&db);
        rs.Open(QString::fromLatin1(kCreatePostgres));
        Fill(db);
        ready = true;
    }
    PGconn* OpenBare() const
    {
        const auto settings = *tablor::ConnectionString::Parse(connection);
        const QString source = settings.Value(QStringLiteral("Data Source"));
        // "host:port" is split at the colon; without one the port is empty and libpq takes its
        // default.
        const QByteArray host = source.section(QLatin1Char(':'), 0, 0).toUtf8();
        const QByteArray port = source.section(QLatin1Char(':'), 1, 1).toUtf8();
        const QByteArray user = settings.Value(QStringLiteral("User ID")).toUtf8();
        const QByteArray password = settings.Value(QStringLiteral("Password")).toUtf8();
        // Two parallel lists, each closed by null. The byte arrays are named locals so that they
        // outlive the call that reads their pointers.
        const char* keys[] = {"host", "port", "user", "password", "dbname", "client_encoding", nullptr};
        const char* values[] = {host.constData(), port.constData(), user.constData(), password.constData(),
                                "tablor_bench", "UTF8", nullptr};
        return PQconnectdbParams(keys, values, 0);
    }
};

std::unique_ptr<PostgresFixture>& Postgres()
{
    // Empty until main fills it. The PostgreSQL benchmarks use it unchecked, which holds because
    // main registers them only once the fixture is ready.
    static std::unique_ptr<PostgresFixture> fixture;
    return fixture;
}

void BM_PostgresBare(benchmark::State& state)
{
    PGconn* connection = Postgres()->OpenBare();
    TimedRuns(state, "PostgreSQL/bare", [&] {
        Checksum sum;
        PostgresBare(connection, sum, nullptr);
        benchmark::DoNotOptimize(sum);
    });
    PQfinish(connection);
}

void BM_PostgresByName(benchmark::State& state)
{
    ReadThroughRecordset(Postgres()->db, state, "PostgreSQL/recordset by name", true);
}

void BM_PostgresByIndex(benchmark::State& state)
{
    ReadThroughRecordset(Postgres()->db, state, "PostgreSQL/recordset by index", false);
}

// ---------------------------------------------------------------- ratios

void PrintRatios(const char* engine)
{
    const std::map<std::string, double> times = venuehistory::MedianTimes();
    const auto bare = times.find(std::string(engine) + "/bare");
    // When the benchmark filter left the bare run out, or its median is 0, there is nothing to
    // divide by and no ratio is printed.
    if (bare == times.end() || bare->second <= 0)
        return;
    // These endings must match the registered run names, or the ratio is left out silently.
    // Medians of 80 ms bare and 120 ms by name print 1.50.
    for (const char* path : {"by name", "by index"}) {
        const auto layer = times.find(std::string(engine) + "/recordset " + path);
        if (layer != times.end())
            std::printf("%-10s recordset %-8s / bare read: %.2f on the median runs (target at most 2)\n", engine,
                        path, layer->second / bare->second);
    }
}

void PrintMemory(const char* engine, qint64 loaded, qint64 raw)
{
    std::printf("%-10s loaded rows %lld bytes, raw values %lld bytes: %.2f (target at most 2)\n", engine,
                static_cast<long long>(loaded), static_cast<long long>(raw), double(loaded) / double(raw));
}

} // namespace

int main(int argc, char** argv)
{
    // As the programs do at start-up: local dates without a file-system call each.
    platform::CacheLocalTimeZone();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("SQLite/bare", BM_SqliteBare)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("SQLite/recordset by name", BM_SqliteByName)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("SQLite/recordset by index", BM_SqliteByIndex)->Unit(benchmark::kMillisecond);
    const QString server = qEnvironmentVariable("SUITE_BENCH_PG");
    if (!server.isEmpty()) {
        Postgres() = std::make_unique<PostgresFixture>(server);
        if (Postgres()->ready) {
            benchmark::RegisterBenchmark("PostgreSQL/bare", BM_PostgresBare)->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark("PostgreSQL/recordset by name", BM_PostgresByName)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark("PostgreSQL/recordset by index", BM_PostgresByIndex)
                ->Unit(benchmark::kMillisecond);
        } else {
            std::fprintf(stderr, "PostgreSQL at SUITE_BENCH_PG cannot be prepared; its runs are left out\n");
        }
    }
    benchmark::RunSpecifiedBenchmarks();

    std::printf("\n");
    PrintRatios("SQLite");
    PrintRatios("PostgreSQL");
    {
        // One more bare read, outside the timings, adds up the raw bytes. It works even when the
        // filter left out the SQLite runs, since Sqlite() makes its fixture on demand.
        RawSize raw;
        Checksum sum;
        sqlite3* db = Sqlite().OpenBare();
        SqliteBare(db, sum, &raw);
        sqlite3_close(db);
        PrintMemory("SQLite", LoadedBytes(Sqlite().db), raw.bytes);
    }
    if (Postgres() && Postgres()->ready) {
        RawSize raw;
        Checksum sum;
        PGconn* connection = Postgres()->OpenBare();
        PostgresBare(connection, sum, &raw);
        PQfinish(connection);
        PrintMemory("PostgreSQL", LoadedBytes(Postgres()->db), raw.bytes);
    }
    benchmark::Shutdown();
    return 0;
}
