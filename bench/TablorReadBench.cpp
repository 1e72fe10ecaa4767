// Reading 100,000 rows of 10 mixed columns through CADORecordset (open,
// walk, read every field by name) beside the same work with the engine's C
// API. Target: the layer costs at most twice the direct read on SQLite.
//
// PostgreSQL runs when SUITE_BENCH_PG names a server
// ("Provider=PostgreSQL;Data Source=127.0.0.1:5432;User ID=...;Password=...").

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/ConnectionString.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int kRows = 100000;

const char* const kCreateSqlite =
    "create table bench (id integer primary key, strname varchar(20), strcode char(8), fprice float, nqty int, "
    "famount float, dtstart datetime, strnote varchar(50), nstate int, strroom varchar(10))";
const char* const kCreatePostgres =
    "create table bench (id integer primary key, strname varchar(20), strcode char(8), fprice double precision, "
    "nqty integer, famount double precision, dtstart timestamp(0), strnote varchar(50), nstate integer, "
    "strroom varchar(10))";

void Fill(CADODatabase& db)
{
    CADORecordset rs(&db);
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

// What a direct reader does with a stored date: read it by position.
int SecondOf(const char* text)
{
    int year, month, day, hour, minute, second;
    if (sscanf(text, "%4d-%2d-%2d %2d:%2d:%2d", &year, &month, &day, &hour, &minute, &second) != 6)
        return 0;
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second)).time().second();
}

struct Checksum {
    qint64 integers = 0;
    double amounts = 0;
    qsizetype characters = 0;
    qint64 seconds = 0;
};

void ReadThroughRecordset(CADODatabase& db, benchmark::State& state)
{
    for (auto _ : state) {
        Checksum sum;
        CADORecordset rs(&db);
        rs.Open(QStringLiteral("select * from bench"));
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
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// ---------------------------------------------------------------- SQLite

struct SqliteFixture {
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
};

SqliteFixture& Sqlite()
{
    static SqliteFixture fixture;
    return fixture;
}

void BM_SqliteDirect(benchmark::State& state)
{
    const QByteArray path = (Sqlite().folder.path() + QStringLiteral("/bench.db")).toLocal8Bit();
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    for (auto _ : state) {
        Checksum sum;
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "select * from bench", -1, &statement, nullptr);
        auto text = [&](int column) {
            return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                                     sqlite3_column_bytes(statement, column));
        };
        while (sqlite3_step(statement) == SQLITE_ROW) {
            sum.integers += sqlite3_column_int(statement, 0);
            sum.characters += text(1).size();
            sum.characters += text(2).size();
            sum.amounts += sqlite3_column_double(statement, 3);
            sum.integers += sqlite3_column_int(statement, 4);
            sum.amounts += sqlite3_column_double(statement, 5);
            sum.seconds += SecondOf(reinterpret_cast<const char*>(sqlite3_column_text(statement, 6)));
            sum.characters += text(7).size();
            sum.integers += sqlite3_column_int(statement, 8);
            sum.characters += text(9).size();
        }
        sqlite3_finalize(statement);
        benchmark::DoNotOptimize(sum);
    }
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_SqliteRecordset(benchmark::State& state)
{
    ReadThroughRecordset(Sqlite().db, state);
}

// ---------------------------------------------------------------- PostgreSQL

struct PostgresFixture {
    QString connection;
    CADODatabase db;
    bool ready = false;
    explicit PostgresFixture(const QString& server)
    {
        connection = server + QStringLiteral(";Initial Catalog=tablor_bench");
        QString error;
        tablor::DropDatabase(connection, error);
        if (!tablor::CreateDatabase(connection, error) || !db.Open(connection))
            return;
        CADORecordset rs(&db);
        rs.Open(QString::fromLatin1(kCreatePostgres));
        Fill(db);
        ready = true;
    }
};

std::unique_ptr<PostgresFixture>& Postgres()
{
    static std::unique_ptr<PostgresFixture> fixture;
    return fixture;
}

void BM_PostgresDirect(benchmark::State& state)
{
    const auto settings = *tablor::ConnectionString::Parse(Postgres()->connection);
    const QString source = settings.Value(QStringLiteral("Data Source"));
    const QByteArray host = source.section(QLatin1Char(':'), 0, 0).toUtf8();
    const QByteArray port = source.section(QLatin1Char(':'), 1, 1).toUtf8();
    const QByteArray user = settings.Value(QStringLiteral("User ID")).toUtf8();
    const QByteArray password = settings.Value(QStringLiteral("Password")).toUtf8();
    const char* keys[] = {"host", "port", "user", "password", "dbname", "client_encoding", nullptr};
    const char* values[] = {host.constData(), port.constData(), user.constData(), password.constData(),
                            "tablor_bench", "UTF8", nullptr};
    PGconn* connection = PQconnectdbParams(keys, values, 0);
    for (auto _ : state) {
        Checksum sum;
        PGresult* result = PQexec(connection, "select * from bench");
        const int rows = PQntuples(result);
        auto text = [&](int row, int column) {
            return QString::fromUtf8(PQgetvalue(result, row, column), PQgetlength(result, row, column));
        };
        for (int row = 0; row < rows; ++row) {
            sum.integers += atoi(PQgetvalue(result, row, 0));
            sum.characters += text(row, 1).size();
            sum.characters += text(row, 2).size();
            sum.amounts += strtod(PQgetvalue(result, row, 3), nullptr);
            sum.integers += atoi(PQgetvalue(result, row, 4));
            sum.amounts += strtod(PQgetvalue(result, row, 5), nullptr);
            sum.seconds += SecondOf(PQgetvalue(result, row, 6));
            sum.characters += text(row, 7).size();
            sum.integers += atoi(PQgetvalue(result, row, 8));
            sum.characters += text(row, 9).size();
        }
        PQclear(result);
        benchmark::DoNotOptimize(sum);
    }
    PQfinish(connection);
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_PostgresRecordset(benchmark::State& state)
{
    ReadThroughRecordset(Postgres()->db, state);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("SQLite/direct", BM_SqliteDirect)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("SQLite/CADORecordset", BM_SqliteRecordset)->Unit(benchmark::kMillisecond);
    const QString server = qEnvironmentVariable("SUITE_BENCH_PG");
    if (!server.isEmpty()) {
        Postgres() = std::make_unique<PostgresFixture>(server);
        if (Postgres()->ready) {
            benchmark::RegisterBenchmark("PostgreSQL/direct", BM_PostgresDirect)->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark("PostgreSQL/CADORecordset", BM_PostgresRecordset)->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
