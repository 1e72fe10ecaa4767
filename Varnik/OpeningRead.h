#pragma once
// The reads a page or dialog makes as it opens (its filter lists, combos,
// defaults, the rows it shows first), and those it makes again when a
// choice changes what they show (the types of the 系统 chosen), in either
// program. Each is read as a list's result is (QueryResult): on a thread of
// its own, through a read connection of its context's own (never the
// context's own connection, which belongs to the window's thread), in one
// read snapshot, bounded as every read of the data layer is (a lock waited
// for, a connection gone silent) and as a whole: every read of an opening
// ends by one deadline from its start (OpeningBound.h), the wait for a
// read connection (where the program holds as many as it may) included,
// and one still running past it is told run out ("读取失败：等了…秒…")
// and ends behind. The page shows at once; the read is shown on the
// window's thread once it has ended (platform/OpeningRead.h), a failure
// told in the system's words
// ("读取失败：连接不上数据库。" or "读取失败：读取数据时出错。" and the data
// layer's reason), never as a list with nothing in it. A page closed, or a
// control whose newer read replaces it, lets the read go without waiting.
// Nothing is kept between reads: every page opened reads what is in the
// database then.
//
// A dialog whose opening loads what it acts on (a bill, a record) or
// writes (a number or serial it takes, a settlement a stopped desk left)
// does that the same way, outside a read snapshot and on both contexts if
// it needs them (LoadOnOpening): it shows at once, its load pending, and
// its buttons are enabled once what they act on is shown.
//
// A read a button makes once its dialog is open (查询, 刷新, 统计) is read
// the same way, bounded as a whole from the press (ReadOnPress,
// LoadOnPress), and shown by the dialog's platform::PressReadNotice: the
// dialog says it is reading, its read buttons off until what was read is
// shown, what the user typed meanwhile kept, a failure told in the line.
//
// Use:
//   platform::FillComboWhenRead(combo, varnik::OpeningRows(global, sql, {}, {"name"}, "key"));
//   varnik::ReadOnOpening<Form>(page, global, read, shown, failed);
//   varnik::LoadOnOpening<Bill>(dialog, &g_mainGlobal, &g_memberGlobal, load, shown, failed);
//   varnik::ReadOnPress<Totals>(m_reading, &g_mainGlobal, read, shown, failed);
//   m_reading->FillList(m_list, std::make_shared<varnik::OpeningResult>(&g_mainGlobal, read));

#include <Varnik/OpeningBound.h>
#include <Varnik/QueryResult.h>
#include <Varnik/VarnikExport.h>

#include <platform/OpeningRead.h>
#include <platform/RowResult.h>

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CADODatabase;
class CADORecordset;
class CGlobal;
class QObject;

namespace varnik {

// A result read whole as a page opens: a QueryResult whose failure is told
// as a read's ("读取失败：…"), not as a 查询's. It is a small read
// (CGlobal::ReadSize::Small): what a page or dialog shows as it opens is
// wanted at once, so it never waits behind other pages' long reads.
class VARNIK_EXPORT OpeningResult : public QueryResult {
public:
    // `read` runs on the result's own thread: it takes what it needs by
    // value, never a widget. `size`: Long for a read a button makes over a
    // period of more than a day or a whole table (PeriodReadSize), which
    // leaves a connection to small reads.
    OpeningResult(CGlobal* global, Read read, CGlobal::ReadSize size = CGlobal::ReadSize::Small);
    // ReadFailureBoxText("读取", …) of the failure; empty unless Failed.
    QString FailureText() const override;
};

// Opens `rs` on `sql` with `params` bound; a statement that fails throws
// CAdoError (inside a read snapshot the data layer's own, else "数据读取失败。"),
// never leaving a recordset empty as if nothing were there.
VARNIK_EXPORT void OpenOrFail(CADORecordset& rs, const QString& sql, const QVariantList& params = {});

// The rows of `sql`, `params` bound, read through `db`: each row's
// `columns` as its texts (as CADORecordset::FieldString gives them) and
// `keyColumn`'s whole number as its key (none: 0), in the order read. A
// statement that fails throws CAdoError (inside a read snapshot), so a
// failed read never gives an empty list.
VARNIK_EXPORT std::vector<platform::TextRow> ReadRows(CADODatabase& db, const QString& sql, const QVariantList& params,
                                                      const QStringList& columns, const QString& keyColumn = {});

// The read of ReadRows' rows through a read connection of `global`, for a
// list a page fills as it opens (platform::FillComboWhenRead); null without
// a context (there is nothing to read).
VARNIK_EXPORT std::shared_ptr<platform::RowResult> OpeningRows(CGlobal* global, const QString& sql,
                                                               const QVariantList& params, const QStringList& columns,
                                                               const QString& keyColumn = {});

// The read of the rows `read` returns (each row's texts, with no key),
// through a read connection of `global`, for a list a window fills once
// it is read (platform::PressReadNotice::FillList, FillListWhenRead); null
// without a context. `read` takes what it needs by value and throws
// CAdoError when a statement fails.
VARNIK_EXPORT std::shared_ptr<platform::RowResult>
OpeningTexts(CGlobal* global, std::function<std::vector<QStringList>(CADODatabase& db)> read,
             CGlobal::ReadSize size = CGlobal::ReadSize::Small);

// Reads a value as `target` opens: `read` runs through a read connection of
// `global` in one snapshot on a thread of its own (it takes what it needs by
// value, never a widget, and throws CAdoError when a statement fails); then,
// on `target`'s thread, `shown` gets what it returned, or `failed` (none:
// nothing) the failure told in the system's words. Several lists read
// together in one snapshot go in one value. A newer read for the same
// `target` replaces this one while it is not shown, and nothing runs once
// `target` is gone (platform::ShowOpeningRead). Without a context nothing is
// read and nothing runs.
template <class Value>
void ReadOnOpening(QObject* target, CGlobal* global, std::function<Value(CADODatabase& db)> read,
                   std::function<void(Value value)> shown, std::function<void(const QString& failure)> failed = {})
{
    if (!global)
        return;
    // Written by the read's thread before its end, taken on the target's
    // thread after it.
    auto value = std::make_shared<std::optional<Value>>();
    auto result = std::make_shared<OpeningResult>(
        global, [read = std::move(read), value](CADODatabase& db, ResultRows&) { value->emplace(read(db)); });
    platform::ShowOpeningRead(
        target, std::move(result),
        [value, shown = std::move(shown), failed = std::move(failed)](const platform::RowResult& ended) {
            if (ended.GetState() == platform::RowResult::State::Complete && value->has_value()) {
                shown(std::move(**value));
            } else if (failed) {
                failed(ended.FailureText());
            }
        });
}

// The databases the work of an opening (LoadOnOpening) reads and writes
// through: a read connection of each context it reaches, taken when first
// asked for, on the work's own thread (never a context's own connection,
// which is the window's), and handed back once the work has ended. No read
// snapshot is held: the work makes its own (lobbix::ReadBillAtOneMoment)
// and its own transactions, a posting's included, which wait as a
// posting's do, within the opening's bound.
class VARNIK_EXPORT OpeningDatabases {
public:
    virtual ~OpeningDatabases() = default;
    // The main context's database. Throws ReadConnectionRefused when no
    // connection can be had (none for this opening included), and
    // CancelledText once the opening was let go.
    virtual CADODatabase& Main() = 0;
    // The member context's, the same.
    virtual CADODatabase& Member() = 0;
    // Member(), or null when the opening reaches no member context.
    virtual CADODatabase* MemberOrNull() = 0;
};

// The work of an opening that loads what its window acts on, or writes as
// it opens, as a result a window is shown once it has ended
// (platform::ShowOpeningRead, which LoadOnOpening uses): on a thread of its
// own, through OpeningDatabases of its contexts, bounded as a whole
// (OpeningBound.h), any box the data layer would show kept. It holds no
// rows: it is Complete once the work returned, Failed when it threw (or
// ran out of its bound). Let go while it runs (its window closed), its
// statement is stopped at once and it ends behind: a write under way is
// rolled back unless its commit was already sent.
class VARNIK_EXPORT OpeningWork : public platform::RowResult {
public:
    // `work` runs on the work's own thread: it takes what it needs by
    // value (never a widget, never the window), and throws CAdoError when
    // what it loads cannot be had. `main` or `member` may be null: the
    // work has no such database then.
    using Work = std::function<void(OpeningDatabases& databases)>;
    OpeningWork(CGlobal* main, CGlobal* member, Work work);
    ~OpeningWork() override;
    OpeningWork(const OpeningWork&) = delete;
    OpeningWork& operator=(const OpeningWork&) = delete;

    void Start(std::function<void()> changed) override;
    void WaitFor(qint64 rows) const override;
    bool WaitForEnd(int milliseconds = -1) const override;
    // Until the work has also handed its connections back.
    bool WaitForRelease(int milliseconds = -1) const override;
    State GetState() const override;
    qint64 Count() const override { return 0; }
    qint64 FirstPageCount() const override { return 0; }
    std::vector<platform::TextRow> Rows(qint64, qint64) const override { return {}; }
    // OpeningFailureText of the failure; empty unless Failed.
    QString FailureText() const override;
    // Why the work failed; empty unless Failed.
    std::optional<CAdoError> Failure() const;

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
    CGlobal::ReadConnectionTake m_takeMain;
    CGlobal::ReadConnectionTake m_takeMember;
    Work m_work;
};

// What a window tells of an opening whose work failed with `failure`: one
// that ran out of its bound as such (OpeningRanOutText); one that got no
// connection as "读取失败：连接不上数据库。" and why; any other in the words
// it failed with (the data layer's, or the loader's own, such as "读取账单
// 状态失败，请重试").
VARNIK_EXPORT QString OpeningFailureText(const CAdoError& failure);

// Loads, as `target` (a dialog) opens, what it shows and acts on, making
// the writes its opening makes: `load` runs as an OpeningWork's work, on
// the databases of `main` and `member`; then, on `target`'s thread, `shown`
// gets what it returned, or `failed` (none: nothing) what it failed with
// (OpeningFailureText tells it). The window's thread never waits for it.
// A write `load` makes is keyed as a press's is (its press series held by
// `load`, never by the window, which may close first). A newer load for
// the same `target` replaces this one while it is not shown, and nothing
// runs once `target` is gone: the work is let go. Tests wait for it as for
// every opening read (platform::AwaitOpeningReads).
template <class Value>
void LoadOnOpening(QObject* target, CGlobal* main, CGlobal* member,
                   std::function<Value(OpeningDatabases& databases)> load, std::function<void(Value value)> shown,
                   std::function<void(const CAdoError& failure)> failed = {})
{
    // Written by the work's thread before its end, taken on the target's
    // thread after it.
    auto value = std::make_shared<std::optional<Value>>();
    auto work = std::make_shared<OpeningWork>(
        main, member, [load = std::move(load), value](OpeningDatabases& databases) { value->emplace(load(databases)); });
    const auto ended = [value, shown = std::move(shown), failed = std::move(failed)](const platform::RowResult& done) {
        if (done.GetState() == platform::RowResult::State::Complete && value->has_value()) {
            shown(std::move(**value));
            return;
        }
        if (!failed)
            return;
        const std::optional<CAdoError> failure = static_cast<const OpeningWork&>(done).Failure();
        failed(failure.value_or(CAdoError(done.FailureText())));
    };
    platform::ShowOpeningRead(target, std::move(work), ended);
}

// Reads what a button of an open window asked for (查询, 刷新, 统计) as
// ReadOnOpening reads it (bounded as a whole from now), for `reading`, the
// window's platform::PressReadNotice (or what has its ReadStarted,
// ReadShown and ReadFailed): it says "读取中…" with the window's read
// buttons off from now until `shown` has shown what `read` returned, what
// the user typed meanwhile given back after it; a read that failed is said
// by `reading` in the system's words, then `failed` (none: nothing) shows
// that nothing was read where the answer would be. A newer read for
// `reading` replaces this one while it is not shown, and nothing runs once
// `reading` is gone. Without a context nothing is read and nothing runs.
template <class Value, class Reading>
void ReadOnPress(Reading* reading, CGlobal* global, std::function<Value(CADODatabase& db)> read,
                 std::function<void(Value value)> shown, std::function<void(const QString& failure)> failed = {})
{
    if (!global || !reading)
        return;
    reading->ReadStarted();
    ReadOnOpening<Value>(
        reading, global, std::move(read),
        [reading, shown = std::move(shown)](Value value) { reading->ReadShown([&] { shown(std::move(value)); }); },
        [reading, failed = std::move(failed)](const QString& failure) {
            reading->ReadFailed(failure);
            if (failed)
                failed(failure);
        });
}

// The same for a button whose read needs both contexts (a list and the
// desk's clock) or completes what a stopped desk left: `load` runs as
// LoadOnOpening's does, on OpeningDatabases of `main` and `member` (either
// may be null), and its failure is told as an opening's load tells it
// (OpeningFailureText: the data layer's or the loader's own words).
template <class Value, class Reading>
void LoadOnPress(Reading* reading, CGlobal* main, CGlobal* member,
                 std::function<Value(OpeningDatabases& databases)> load, std::function<void(Value value)> shown,
                 std::function<void(const QString& failure)> failed = {})
{
    if (!reading)
        return;
    reading->ReadStarted();
    LoadOnOpening<Value>(
        reading, main, member, std::move(load),
        [reading, shown = std::move(shown)](Value value) { reading->ReadShown([&] { shown(std::move(value)); }); },
        [reading, failed = std::move(failed)](const CAdoError& failure) {
            const QString text = OpeningFailureText(failure);
            reading->ReadFailed(text);
            if (failed)
                failed(text);
        });
}

} // namespace varnik
