// The whole settlement of a hand-tag bill of 50 numbers and 500 lines, a
// member paying part of it from stored value, through checkout::SettleBill
// (checks, the two-database posting with its journal and decision), beside
// the same inserts and updates run bare through the engine's C API in one
// transaction on each database. Target: the suite's settlement costs at
// most twice the bare statements, on the median run of each (at least
// five). The ratio is printed per engine.
//
// Run by hand: build/bin/SettlementBench
// PostgreSQL runs too when SUITE_BENCH_PG names a server
// ("Provider=PostgreSQL;Data Source=127.0.0.1:5432;User ID=...;Password=...").

#include "BareReplay.h"
#include "RunTimes.h"

#include <tags/BillItem.h>
#include <tags/CheckoutBill.h>
#include <tags/CheckoutSettlement.h>
#include <tags/CheckoutTotals.h>

#include <Schemore/SchemaProcedure.h>
#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/ConnectionString.h>

#include <platform/DateTime.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace {

// Written to nxtlbIndex of each row Fill inserts, and Reset finds the hand tags by it again, so
// the load, the settlement and the reset must all use this one value.
constexpr int kVenueKind = 2;
constexpr int kNumbers = 50;
// Spread evenly over the numbers: 500 lines on 50 numbers make ten lines for each.
constexpr int kLines = 500;
// The part paid from stored value; the rest of what is still owed goes to cash in Fill, so the
// bill must owe at least this much for the cash not to turn negative.
constexpr double kStoredValuePart = 100.0;
const QString kBill = QStringLiteral("202605010200001");
const QString kMemberNo = QStringLiteral("80001");

// ---------------------------------------------------------------- bare engines

using Value = std::variant<int, double, QString>;

// One database through its C API: statements with bound values.
class BareDatabase {
public:
    // Venue deletes both engines through a pointer to this base, so the destructor has to be
    // virtual for the connections to be closed.
    virtual ~BareDatabase() = default;
    virtual void Begin() = 0;
    virtual void Commit() = 0;
    // Runs a statement with `?` placeholders; the first column of the first row as text.
    virtual QString Exec(const char* sql, const std::vector<Value>& values) = 0;
};

// Keeps each statement prepared under its SQL text, so a statement run once for every bill line is
// parsed only the first time.
class BareSqlite : public BareDatabase {
public:
    explicit BareSqlite(const QString& file)
    {
        // Opened without the create flag: the file must already exist, which holds because Venue
        // creates and fills the databases before it makes the bare connections.
        sqlite3_open_v2(file.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
        // The suite's own connection stays open on the same file, so a lock it holds is waited for
        // up to 5 seconds instead of failing at once.
        sqlite3_busy_timeout(m_db, 5000);
    }
    ~BareSqlite() override
    {
        // SQLite refuses to close a connection that still has prepared statements, so they are
        // finalized first.
        for (auto& [sql, statement] : m_statements)
            sqlite3_finalize(statement);
        sqlite3_close(m_db);
    }
    // IMMEDIATE takes the write lock at the start of the transaction, not at its first write, so a
    // wait for another writer falls here.
    void Begin() override { Exec("BEGIN IMMEDIATE", {}); }
    void Commit() override { Exec("COMMIT", {}); }
    QString Exec(const char* sql, const std::vector<Value>& values) override
    {
        // A reference into the map: a new text gets a null slot, and the prepare below writes the
        // statement straight into it for the next call.
        sqlite3_stmt*& statement = m_statements[sql];
        if (!statement)
            sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr);
        for (size_t i = 0; i < values.size(); ++i) {
            // SQLite numbers its parameters from 1, the vector from 0: values[0] goes to the first
            // placeholder.
            const int at = int(i) + 1;
            if (const int* n = std::get_if<int>(&values[i]))
                sqlite3_bind_int(statement, at, *n);
            else if (const double* d = std::get_if<double>(&values[i]))
                sqlite3_bind_double(statement, at, *d);
            else {
                const QByteArray text = std::get<QString>(values[i]).toUtf8();
                // SQLITE_TRANSIENT makes SQLite take its own copy, which it needs because `text`
                // is gone at the end of this block, before the statement is stepped.
                sqlite3_bind_text(statement, at, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            }
        }
        QString first;
        if (sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_count(statement) > 0)
            first = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        while (sqlite3_step(statement) == SQLITE_ROW) {
        }
        // A statement can be bound again only after a reset. The reset keeps the old values, so
        // they are cleared apart from it, and a parameter left unbound next time is NULL and not a
        // leftover.
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        return first;
    }

private:
    sqlite3* m_db = nullptr;
    std::map<std::string, sqlite3_stmt*> m_statements;
};

// Sends each statement as text with its values beside it; nothing is prepared ahead, so the server
// parses every call anew, unlike the kept statements of BareSqlite.
class BarePostgres : public BareDatabase {
public:
    explicit BarePostgres(const QString& connectionString)
        : m_connection(venuehistory::ConnectBarePostgres(connectionString))
    {
    }
    ~BarePostgres() override { PQfinish(m_connection); }
    void Begin() override { Exec("BEGIN", {}); }
    void Commit() override { Exec("COMMIT", {}); }
    QString Exec(const char* sql, const std::vector<Value>& values) override
    {
        // `?` becomes $n, as any caller of libpq writes it.
        std::string text;
        // Counts the placeholders from 1 in the order they stand: "set fxfzkl=? where nxfjlsy=?"
        // becomes "set fxfzkl=$1 where nxfjlsy=$2". A question mark inside a quoted literal would
        // be replaced too, so the SQL must hold none.
        int n = 0;
        for (const char* c = sql; *c; ++c) {
            if (*c == '?')
                text += "$" + std::to_string(++n);
            else
                text += *c;
        }
        // Owns the text of the values; `params` only points into it, so it has to live until the
        // call has returned.
        std::vector<QByteArray> storage;
        std::vector<const char*> params;
        for (const Value& value : values) {
            // Numbers travel as text as well. 17 significant digits are enough for a double to
            // come back as exactly the same value.
            if (const int* i = std::get_if<int>(&value))
                storage.push_back(QByteArray::number(*i));
            else if (const double* d = std::get_if<double>(&value))
                storage.push_back(QByteArray::number(*d, 'g', 17));
            else
                storage.push_back(std::get<QString>(value).toUtf8());
        }
        // The pointers are taken once all values are stored. An empty QString gives a pointer to
        // an empty text and not a null pointer, which libpq would send as NULL.
        for (const QByteArray& bytes : storage)
            params.push_back(bytes.constData());
        // No parameter types are given, so the server infers each from where it stands in the
        // statement; the last 0 asks for the results as text, which the read of the first column
        // relies on.
        PGresult* result =
            PQexecParams(m_connection, text.c_str(), int(params.size()), nullptr, params.data(), nullptr, nullptr, 0);
        // Stays empty for a statement that returns no rows and for one that fails; a failure shows
        // only on stderr.
        QString first;
        if (PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) > 0)
            first = QString::fromUtf8(PQgetvalue(result, 0, 0));
        else if (PQresultStatus(result) != PGRES_COMMAND_OK && PQresultStatus(result) != PGRES_TUPLES_OK)
            std::fprintf(stderr, "bare statement failed: %s\n", PQerrorMessage(m_connection));
        // The result belongs to the caller of libpq and is freed on each path, failed statements
        // included.
        PQclear(result);
        return first;
    }

private:
    PGconn* m_connection = nullptr;
};

// ---------------------------------------------------------------- the venue

void Run(CADODatabase& db, const QString& sql, const QVariantList& params = {})
{
    CADORecordset rs(&db);
    rs.Execute(sql, params);
}

// One engine's pair of databases, filled with one open bill, reached both through the suite's
// connections and through bare ones. Both benchmarks work on the same rows and the same input, so
// each run has to start from Reset.
struct Venue {
    QString mainConnection;
    QString memberConnection;
    CADODatabase main;
    CADODatabase member;
    std::unique_ptr<BareDatabase> bareMain;
    std::unique_ptr<BareDatabase> bareMember;
    // Owns the items that input.lines points to, so it must not be loaded again or changed while
    // the input is in use.
    CheckoutBill bill;
    CheckoutSettlementInput input;
    // Set only at the end of the constructor; main registers no benchmarks for a venue where it is
    // still false.
    bool ok = false;

    Venue(const QString& mainText, const QString& memberText, bool postgres)
        : mainConnection(mainText)
        , memberConnection(memberText)
    {
        QString error;
        // The server keeps databases from one run of the program to the next, so leftovers of the
        // same names are dropped first; the SQLite files lie in a new temporary folder.
        if (postgres) {
            tablor::DropDatabase(mainConnection, error);
            tablor::DropDatabase(memberConnection, error);
        }
        schemore::PrepareReport report;
        schemore::PrepareOptions options;
        options.compact = false;
        // Each step needs the one before it: create, then the schema, then open. The first failure
        // stops the chain and leaves `ok` false.
        if (!tablor::CreateDatabase(mainConnection, error) || !tablor::CreateDatabase(memberConnection, error)
            || !schemore::PrepareMainDatabase(mainConnection, report, options)
            || !schemore::PrepareMemberDatabase(memberConnection, report, options) || !main.Open(mainConnection)
            || !member.Open(memberConnection))
            return;
        // Filled before the bare connections are opened, so these find the rows already committed.
        Fill();
        if (postgres) {
            bareMain = std::make_unique<BarePostgres>(mainConnection);
            bareMember = std::make_unique<BarePostgres>(memberConnection);
        } else {
            bareMain = std::make_unique<BareSqlite>(venuehistory::SqliteFileOf(mainConnection));
            bareMember = std::make_unique<BareSqlite>(venuehistory::SqliteFileOf(memberConnection));
        }
        ok = true;
    }

    // Inserts the open bill and the member, then loads the bill once through the suite and builds
    // the settlement input that every run of both benchmarks shares.
    void Fill()
    {
        // Three hours back, so the timed numbers have run for a while when the bill is loaded.
        const QDateTime start = QDateTime::currentDateTime().addSecs(-3 * 3600);
        main.RunInTransaction([&] {
            Run(main, QStringLiteral("insert into tbl_jz_kdjl (strkdh, dtkdsj, nzdzt, fzk, fjzje, fxszr, ffkje, fxj, "
                                     "fdjq, fhyk, fyhk, nxtlbIndex, ndycs) values (?, ?, 0, 1, 0, 0, 100, 100, 0, 0, "
                                     "0, ?, 1)"),
                {kBill, start, kVenueKind});
            // Names are padded to three digits, 1 as "001" and 50 as "050"; the lines below build
            // theirs the same way, which is what ties them to these numbers.
            for (int i = 1; i <= kNumbers; ++i) {
                const QString number = QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
                Run(main, QStringLiteral("insert into tbl_base_bhsz (strbhname, nlxbh, nbhzt, strkdh, nxtlbIndex, "
                                         "strXmmc) values (?, 4, 1, ?, ?, '浴资')"),
                    {number, kBill, kVenueKind});
                // Timing modes and segment counts in turn, so every path of the charge runs.
                Run(main,
                    QStringLiteral("insert into tbl_jz_kdbhsyb (nlxbh, strkdh, nbhIndex, strbhname, dtkssj, dtjssj, "
                                   "nztbz, nxtlbIndex, nfs, fjg, fwyjg, fbtjg, fdesdjs, fdesdbd, nsds, strdysdks, "
                                   "strdesdks, fdysdbdsc, fdesdbdsc, fdysdbdhjs, fdesdbdhjs, nddrs, fbjzkl, fzdxf, "
                                   "strbmmc) values (1, ?, ?, ?, ?, ?, 0, ?, ?, 98, 15, 68, 20, 80, ?, '08:00', "
                                   "'18:00', 4, 3, 15, 20, 2, 1, 0, '洗浴部')"),
                    {kBill, i, number, start, start, kVenueKind, i % 6, i % 3});
            }
            for (int i = 0; i < kLines; ++i)
                Run(main,
                    QStringLiteral("insert into tbl_jz_bkxfb (nlxbh, strbhname, strkdh, strxfxmname, fjg, fsm, dtjlsj, "
                                   "nzs, nzhindex, strdlzh, nxtlbIndex, nybdz, fxfzkl, nbjrzdxf) "
                                   "values (0, ?, ?, '绿茶', 6, 2, ?, ?, 1, 'admin', ?, ?, 1, ?)"),
                    {QStringLiteral("%1").arg(1 + i % kNumbers, 3, 10, QLatin1Char('0')), kBill, start.addSecs(i),
                     i % 10 == 0 ? 1 : 0, kVenueKind, i % 7 == 0 ? 1 : 0, i % 4 == 0 ? 1 : 0});
        });
        // The balance is a thousand times the stored value one settlement takes, so it covers the
        // payment.
        member.RunInTransaction([&] {
            Run(member, QStringLiteral("insert into tbl_Member_Manage (nMemberID, strMemberNumber, strMemberName, "
                                       "fRemainMoney, fIntegral, fxncz, iMemberGradeID) "
                                       "values (1, ?, '张三', 100000, 0, 0, 1)"),
                {kMemberNo});
        });

        // One moment serves both the load and the settlement, so time charges are not worked out
        // for one time and posted for another.
        const QDateTime now = QDateTime::currentDateTime();
        CheckoutLoadSettings settings;
        settings.venueKind = kVenueKind;
        checkout::LoadBill(main, kBill, now, settings, bill);
        input.billNo = kBill;
        input.kind = CheckoutSettle;
        input.memberNo = kMemberNo;
        input.discountRate = 0.9;
        // Taken at the only load and passed to every settlement, so the lines in the database must
        // be brought back to what they were at that load.
        input.lineStamp = bill.lineStamp;
        input.venueKind = kVenueKind;
        input.venueName = QStringLiteral("样板浴场");
        input.account = 1;
        // Goes through its text form and back, so it holds no more than that text can, and
        // SettleBare, which formats it again, writes the same time.
        input.now = platform::ParseDateTime(platform::FormatDateTime(now));
        std::vector<const CBillItem*> items;
        for (const CheckoutLine& line : bill.lines) {
            items.push_back(line.item.get());
            // The rate here, in input.discountRate and in totals.discountRate must be the same, or
            // the factors of the lines no longer add up to the sum to settle.
            input.lines.push_back({line.item.get(), CheckoutTotals::EffectiveFactor(*line.item, 0.9, 0)});
        }
        CheckoutTotalsInput totals;
        totals.discountRate = 0.9;
        totals.minimumCharge = bill.minChargeSum;
        input.toSettle = CheckoutTotals::Compute(items, totals).toSettle;
        input.paid = bill.paid;
        input.storedValue = kStoredValuePart;
        // Paid, stored value and cash together make the sum to settle, with no change. With 5000
        // to settle and 100 already paid, 100 comes from the card and 4800 in cash.
        input.cash = input.toSettle - input.paid - kStoredValuePart;
        input.change = 0.0;
    }

    // Back to the open bill and the member's balance before a settlement.
    void Reset()
    {
        // Fill gives each of its lines the one name spared here, so this removes just the time
        // charges a settlement has added; without it they would pile up from run to run.
        main.RunInTransaction([&] {
            Run(main, QStringLiteral("delete from tbl_jz_bkxfb where strkdh=? and strxfxmname<>'绿茶'"), {kBill});
            // The settlement writes each line's discount factor; the load's
            // stamp of the lines holds the factor they were loaded with.
            Run(main, QStringLiteral("update tbl_jz_bkxfb set fxfzkl=1 where strkdh=?"), {kBill});
            // The same amounts as in Fill, 100 paid in cash. SettleBare adds to these columns and
            // updates only a bill with nzdzt=0, so a bill left settled would not be changed by the
            // next run.
            Run(main, QStringLiteral("update tbl_jz_kdjl set nzdzt=0,fzk=1,fjzje=0,fxszr=0,ffkje=100,fxj=100,fdjq=0,"
                                     "fhyk=0,fyhk=0 where strkdh=?"),
                {kBill});
            // Found by nxtlbIndex and not by the bill number, because the settlement has emptied
            // strkdh on these rows.
            Run(main, QStringLiteral("update tbl_base_bhsz set nbhzt=1,strkdh=? where nxtlbIndex=?"),
                {kBill, kVenueKind});
            Run(main, QStringLiteral("update tbl_jz_kdbhsyb set nztbz=0 where strkdh=?"), {kBill});
            // Emptied whole, since this bill is the only one the bench settles; each run then
            // inserts into tables of the same size.
            Run(main, QStringLiteral("delete from tbl_jz_skjl"));
            Run(main, QStringLiteral("delete from tbl_jz_Posting"));
        });
        // The member's side lies in another database and needs its own transaction. Balance,
        // points and fxncz return to the values Fill gave them.
        member.RunInTransaction([&] {
            Run(member, QStringLiteral("update tbl_Member_Manage set fRemainMoney=100000,fIntegral=0,fxncz=0"));
            Run(member, QStringLiteral("delete from tbl_Member_Consume_Record"));
            Run(member, QStringLiteral("delete from tbl_member_xfb"));
            Run(member, QStringLiteral("delete from tbl_Member_Posting"));
        });
    }

    // The settlement's own writes, bare: the member's movement and records
    // in one transaction, the bill in another.
    void SettleBare()
    {
        const QString now = platform::FormatDateTime(input.now);
        const double card = input.storedValue;
        // What this settlement itself brings in, by card and cash: 5000 to settle less 100 paid
        // before gives 4900. The member's points grow by it.
        const double points = input.toSettle - input.paid;
        BareDatabase& m = *bareMember;
        m.Begin();
        // The value read is not used; the statement is run for the cost of the read.
        m.Exec("select fRemainMoney from tbl_Member_Manage where strMemberNumber=?", {kMemberNo});
        // The balance is checked in the same statement that lowers it, with half a cent of
        // tolerance for rounding: for a card part of 100 it must be at least 99.995.
        m.Exec("update tbl_Member_Manage set fRemainMoney=fRemainMoney-?,fIntegral=fIntegral+?,fxncz=fxncz-? "
               "where strMemberNumber=? and fRemainMoney>=?",
               {card, points, card, kMemberNo, card - 0.005});
        // The new balance is worked out from the 100000 that Fill and Reset set, giving 99900, and
        // not read back; a change of that amount has to be made in all three places.
        m.Exec("insert into tbl_Member_Consume_Record (nMemberID, strMemberNumber, strMemberName, strcz, fChangeMoney, "
               "fRemainMoney, dtConsumeTime, nUserID, strdlzh, strdm) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
               {1, kMemberNo, QStringLiteral("张三"), QStringLiteral("消费"), card, 100000 - card, now, 1,
                QStringLiteral("admin"), input.venueName});
        m.Exec("insert into tbl_member_xfb (nMemberID, strMemberNumber, strMemberName, strdm, strxsry, Datexf, fxfje) "
               "values (?, ?, ?, ?, ?, ?, ?)",
               {1, kMemberNo, QStringLiteral("张三"), input.venueName, QString(), now, input.toSettle});
        m.Commit();

        BareDatabase& b = *bareMain;
        b.Begin();
        // Values are matched to the placeholders by position alone. The zeros stand for fxszr,
        // fdjq and fyhk, which this payment does not use, so that the same columns are written all
        // the same.
        b.Exec("update tbl_jz_kdjl set nzdzt=1,fzk=?,fjzje=?,ffkje=ffkje+?,fxszr=fxszr+?,fxj=fxj+?,fdjq=fdjq+?,"
               "fhyk=fhyk+?,fyhk=fyhk+?,dtjzsj=?,strdlzh=?,strbz=? where strkdh=? and nzdzt=0",
               {input.discountRate, input.toSettle, input.toSettle - input.paid, 0.0, input.cash, 0.0, card, 0.0, now,
                QStringLiteral("admin"), QString(), kBill});
        b.Exec("select count(*) from tbl_jz_bkxfb where strkdh=?", {kBill});
        b.Exec("update tbl_base_bhsz set nbhzt=?,strkdh='' where strkdh=?", {0, kBill});
        // Only numbers still running are closed; Reset sets nztbz back to 0, so that each run
        // finds all of them again.
        b.Exec("update tbl_jz_kdbhsyb set nztbz=1,dtjssj=? where strkdh=? and nztbz=0", {now, kBill});
        // The cash and card columns add up to ffkje: 4800 and 100 make the 4900 taken now, without
        // the 100 paid earlier.
        b.Exec("insert into tbl_jz_skjl (nlxbh, strczlx, ffkje, fxj, fdjq, fhyk, fkh, fyhk, strdjh, dtjzsj, nzhindex, "
               "strdlzh, strbz, nxtlbIndex) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
               {kVenueKind, QStringLiteral("前台收银"), input.toSettle - input.paid, input.cash, 0.0, card, kMemberNo,
                0.0, QString(), now, 1, QStringLiteral("admin"), QString(), kVenueKind});
        // One statement for each item at most: a time charge has no row yet and is inserted with
        // its factor, a line already stored gets only its factor, found by its id, and an item of
        // another kind costs nothing here.
        for (const SettlementLine& line : input.lines) {
            const CBillItem& item = *line.item;
            if (item.m_nKind == BillItemTimeCharge)
                b.Exec("insert into tbl_jz_bkxfb (nlxbh, strbhname, strkdh, nbhIndex, nxfxmIndex, strxfxmname, "
                       "njsIndex, strjsbh, fjg, fsm, dtjlsj, nzs, nzhindex, strdlzh, strbz, nxtlbIndex, strbmmc, nybdz, "
                       "strxsbh, fxstcje, fxfzkl, nxfIndex) values (0, ?, ?, 0, 0, ?, 0, '', ?, ?, ?, 0, ?, ?, '', ?, ?, "
                       "?, '', 0, ?, 0)",
                       {item.m_strNumber, kBill, item.m_strName, item.m_fPrice, item.m_fQuantity, now, 1,
                        QStringLiteral("admin"), kVenueKind, item.m_strDept, item.m_nNoDiscount, line.factor});
            else if (item.m_nKind == BillItemMinimumGroup || item.m_nKind == BillItemOutsideMinimum)
                b.Exec("update tbl_jz_bkxfb set fxfzkl=? where nxfjlsy=?", {line.factor, item.m_nId});
        }
        b.Commit();
    }
};

// Times SettleBare. Google Benchmark may call this several times while it looks for an iteration
// count; the runs of all those calls gather under the one name.
void BM_Bare(benchmark::State& state, Venue* venue, const std::string& name)
{
    for (auto _ : state) {
        state.PauseTiming();
        // Outside both clocks: Google Benchmark's is paused and TimeRun has not started its own.
        venue->Reset();
        state.ResumeTiming();
        venuehistory::TimeRun(name, [&] { venue->SettleBare(); });
    }
    // CompleteRuns does not fit here: it calls its second function after the work, while the loop
    // above leaves a settled bill that must be reset before the next run.
    while (venuehistory::RunCount(name) < venuehistory::kMedianRuns) {
        venue->Reset();
        venuehistory::TimeRun(name, [&] { venue->SettleBare(); });
    }
}

// Times the suite's settlement on the same input as BM_Bare and stops at the first one that is
// refused, since the time of a refusal says nothing about a settlement.
void BM_SettleBill(benchmark::State& state, Venue* venue, const std::string& name)
{
    SettlementResult result;
    // Keeps the result outside the timed call, so that the outcome is looked at after the clock
    // has stopped.
    const auto settle = [&] { result = checkout::SettleBill(venue->main, &venue->member, venue->input); };
    const auto refused = [&] {
        if (result.outcome == SettlementOutcome::Settled)
            return false;
        // SkipWithError marks the benchmark as failed but does not leave the loop; the true
        // returned below makes the caller break.
        state.SkipWithError(("settlement refused (outcome " + std::to_string(int(result.outcome)) + "): "
                             + result.message.toStdString())
                                .c_str());
        return true;
    };
    for (auto _ : state) {
        state.PauseTiming();
        venue->Reset();
        state.ResumeTiming();
        venuehistory::TimeRun(name, settle);
        if (refused())
            break;
    }
    // The check of error_occurred comes first, so a refusal in the loop above is not followed by
    // further runs.
    while (!state.error_occurred() && venuehistory::RunCount(name) < venuehistory::kMedianRuns) {
        venue->Reset();
        venuehistory::TimeRun(name, settle);
        if (refused())
            break;
    }
    // The number of items in the loaded bill, which is what the settlement walks through, and not
    // the constant kLines.
    state.counters["lines"] = double(venue->input.lines.size());
}

// The ratio of each engine's settlement to its bare statements, on the
// median run of each.
void PrintRatios()
{
    const std::map<std::string, double> times = venuehistory::MedianTimes();
    // These names and the endings below must match the ones main registers; an engine that did not
    // run has no times and is passed over.
    for (const char* engine : {"SQLite", "PostgreSQL"}) {
        const auto bare = times.find(std::string(engine) + "/bare");
        const auto suite = times.find(std::string(engine) + "/SettleBill");
        if (bare == times.end() || suite == times.end() || bare->second <= 0)
            continue;
        // Above 1 the suite is slower: medians of 30 ms and 20 ms print 1.50.
        std::printf("%s: settlement / bare statements = %.2f on the median runs (target at most 2)\n", engine,
                    suite->second / bare->second);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);

    // Declared before the venues and so destroyed after them: the SQLite files are closed by the
    // time the folder is removed.
    QTemporaryDir folder;
    const auto sqlite = [&](const char* name) {
        return QStringLiteral("Provider=SQLite;Data Source=%1;Initial Catalog=%2").arg(folder.path(), QLatin1String(name));
    };
    // The venues are held by pointer so that their addresses stay the same when the vector grows;
    // the benchmarks keep those addresses.
    std::vector<std::pair<std::string, std::unique_ptr<Venue>>> venues;
    venues.emplace_back("SQLite", std::make_unique<Venue>(sqlite("main"), sqlite("member"), false));
    const QString server = qEnvironmentVariable("SUITE_BENCH_PG");
    if (!server.isEmpty())
        venues.emplace_back("PostgreSQL",
                            std::make_unique<Venue>(server + QStringLiteral(";Initial Catalog=settlement_bench_main"),
                                                    server + QStringLiteral(";Initial Catalog=settlement_bench_member"),
                                                    true));
    for (auto& [engine, venue] : venues) {
        // An engine that cannot be prepared is reported and left out; the others still run.
        if (!venue->ok) {
            std::fprintf(stderr, "cannot prepare the %s venue\n", engine.c_str());
            continue;
        }
        Venue* v = venue.get();
        // The name is given twice: once for Google Benchmark's own report and once as the key
        // under which the runs are kept and PrintRatios finds them.
        benchmark::RegisterBenchmark((engine + "/bare").c_str(), BM_Bare, v, engine + "/bare")
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((engine + "/SettleBill").c_str(), BM_SettleBill, v, engine + "/SettleBill")
            ->Unit(benchmark::kMillisecond);
    }

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintRatios();
    // Both kinds of connection are closed before the drop, because PostgreSQL does not drop a
    // database that still has sessions.
    for (auto& [engine, venue] : venues) {
        venue->main.Close();
        venue->member.Close();
        venue->bareMain.reset();
        venue->bareMember.reset();
        if (engine == "PostgreSQL") {
            QString error;
            tablor::DropDatabase(venue->mainConnection, error);
            tablor::DropDatabase(venue->memberConnection, error);
        }
    }
    // The ratio is only printed; a missed target does not change the exit code.
    return 0;
}
