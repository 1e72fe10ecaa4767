#pragma once
// What a list screen shows after 查询 is the result of that moment, as a
// client-side static cursor holds it: the first page as soon as it is
// read, the rest of the same result read behind it, within the same read
// snapshot, into a store of the program's own outside the window's memory
// (platform::RowSpill), then the snapshot let go. The whole read is on a
// thread of its own: 查询 waits for nothing. Scrolling reads that store and
// never the live tables, so each row of the moment is shown once, as it was, a
// row added since is not, and every sum equals its rows. No transaction is
// held while the screen idles: the snapshot ends with the read. The window
// never waits for the read's end: the result is complete once its last
// row is readable, and the snapshot's end and the connection's return
// follow on the read's own thread; a result let go (a new 查询, the screen
// closed) asks its read to stop and the read ends behind it.

#include <Varnik/Global.h>
#include <Varnik/VarnikExport.h>

#include <Tablor/AdoError.h>

#include <platform/RowResult.h>

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CADODatabase;

namespace varnik {

// Where a query's read puts its rows, on the read's thread.
class ResultRows {
public:
    virtual ~ResultRows() = default;
    // Adds `row` after the rows given so far. Throws ResultStopped once the
    // result has been let go, so the read ends where it is.
    virtual void Add(platform::TextRow row) = 0;
    // The rows given so far are the list's first page: they are shown at once.
    virtual void FirstPageRead() = 0;
};

// What Add throws when the result was let go: not a failure of the read.
class ResultStopped : public std::exception {
public:
    const char* what() const noexcept override { return "result let go"; }
};

class VARNIK_EXPORT QueryResult : public platform::RowResult {
public:
    // Reads every row of the query through `db` inside one read snapshot
    // (a statement that fails throws CAdoError): the first page, then
    // FirstPageRead, then the rest, closing rows last. It owns what it
    // uses: it may run on, on the read's thread, after the result is let go,
    // until the statement it waits on returns.
    using Read = std::function<void(CADODatabase& db, ResultRows& rows)>;

    // The result of `read` on the database of `global`, read whole on the
    // result's own thread (`read` calls FirstPageRead). `size` is what the
    // read says of itself as it takes its connection (CGlobal::ReadSize):
    // Small only for a read the program knows to be small.
    QueryResult(CGlobal* global, Read read, CGlobal::ReadSize size = CGlobal::ReadSize::Long);
    // The same, its first page read by `first` (FirstPageRead follows on
    // its own), the rest by `rest`, both on the result's own thread in the
    // same snapshot. `first` and `rest` share what they need by a pointer
    // both hold.
    QueryResult(CGlobal* global, Read first, Read rest, CGlobal::ReadSize size = CGlobal::ReadSize::Long);
    // Asks a read under way to stop (at its next row, and its statement at
    // once, on the server or in SQLite) and returns without waiting for it:
    // the read ends behind, on its own thread, which then hands its
    // connection back (closed, once the context is gone) and lets the
    // store go. Until it has ended it counts as abandoned work
    // (platform::AbandonedWork).
    ~QueryResult() override;
    QueryResult(const QueryResult&) = delete;
    QueryResult& operator=(const QueryResult&) = delete;

    // Starts the read on a thread of its own and returns at once, waiting
    // on nothing: that thread takes a read connection of the context
    // (CGlobal::TakeReadConnection: one of its own, waiting only while the
    // program holds as many as it may, which Waiting tells), reads in one
    // snapshot and hands the connection back. Where no read connection can be had (the server does not
    // answer, or has no session left) the read fails with why
    // (ReadConnectionRefused: a full server names its max_connections);
    // nothing is ever read through the context's own connection, which
    // belongs to the window's thread. `changed` is called, on any thread,
    // whenever the first page or more rows became readable or the read
    // ended; it must not wait on the caller.
    void Start(std::function<void()> changed) override;

    bool HasFirstPage() const override;
    bool WaitForFirstPage(int milliseconds = -1) const override;
    void WaitFor(qint64 rows) const override;
    bool WaitForEnd(int milliseconds = -1) const override;
    // Until the read's snapshot has ended and its connection is handed back.
    bool WaitForRelease(int milliseconds = -1) const override;
    State GetState() const override;
    bool Waiting() const override;
    void Cancel() override;
    qint64 Count() const override;
    qint64 FirstPageCount() const override;
    std::vector<platform::TextRow> Rows(qint64 first, qint64 count) const override;
    // The box of the read's failure for 查询 (ReadFailureBoxText); empty
    // after Cancel.
    QString FailureText() const override;
    // Why the read failed; empty unless Failed.
    std::optional<CAdoError> Failure() const;

    // What the reader's thread shares with the result.
    struct Shared;

protected:
    // Called before Start: the read is an opening's, bounded as a whole
    // (OpeningBound.h) from its Start on, the wait for its connection
    // included. Once the bound and its grace have passed while it still
    // reads, it fails at once with OpeningRanOut and its statement is
    // stopped; the read ends behind.
    void BoundAsAWhole();

private:
    std::shared_ptr<Shared> m_shared;
    CGlobal* m_global;
    Read m_read;
    CGlobal::ReadSize m_size;
    bool m_wholeBound = false;
};

// The size of a read of the rows of the period from `begin` to `end`: Small
// for a day at most (its rows are one day's business at any age of the
// venue), Long for a longer period.
VARNIK_EXPORT CGlobal::ReadSize PeriodReadSize(const QDateTime& begin, const QDateTime& end);

} // namespace varnik

// The texts of a read that could not be done, for a list's query, an
// export, a print or an analysis (`action`: "查询", "导出", "打印", "分析").
// The box of a read that could not get its connection: "<action>失败：
// 连接不上数据库。" and the reason the data layer gives.
VARNIK_EXPORT QString ReadConnectFailureText(const QString& action, const QString& reason);
// The box of a read that failed on its way (a statement, the server gone):
// "<action>失败：读取数据时出错。" and the data layer's reason.
VARNIK_EXPORT QString ReadFailureText(const QString& action, const QString& reason);
// The caption of both.
VARNIK_EXPORT QString ReadFailureCaption();

// What a read throws when it cannot get its own connection; its
// description is the data layer's reason (CADODatabase::LastOpenError).
class ReadConnectionRefused : public CAdoError {
public:
    explicit ReadConnectionRefused(const QString& reason)
        : CAdoError(reason, QStringLiteral("08001"))
    {
    }
    // True for a refusal, also one kept as a CAdoError (a result's failure):
    // its state tells it, which no statement's failure has.
    static bool Is(const CAdoError& failure) { return failure.SqlState() == QLatin1String("08001"); }
};

// The box for `failure` of a read for `action`: ReadConnectFailureText for
// ReadConnectionRefused, else ReadFailureText.
VARNIK_EXPORT QString ReadFailureBoxText(const QString& action, const CAdoError& failure);

namespace varnik {

namespace testing {

// Tests: while alive, a result's read stops after its first page until
// Release (or until the result is let go), holding its read connection, so
// a test can change the database between 查询 and the rest of the read.
class VARNIK_EXPORT ResultReadHold {
public:
    ResultReadHold();
    ~ResultReadHold();
    ResultReadHold(const ResultReadHold&) = delete;
    ResultReadHold& operator=(const ResultReadHold&) = delete;
    void Release();
};

} // namespace testing

} // namespace varnik
