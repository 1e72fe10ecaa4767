#pragma once
// The reads a page or dialog makes as it opens (its filter lists, combos,
// defaults, the rows it shows first), and those it makes again when a
// choice changes what they show (the types of the 系统 chosen), in either
// program. Each is read as a list's result is (QueryResult): on a thread of
// its own, through a read connection of its context's own (never the
// context's own connection, which belongs to the window's thread), in one
// read snapshot, bounded as every read of the data layer is (a lock waited
// for, a connection gone silent); where the program holds as many read
// connections as it may, it waits off the window's thread. The page shows
// at once; the read is shown on the window's thread once it has ended
// (platform/OpeningRead.h), a failure told in the system's words
// ("读取失败：连接不上数据库。" or "读取失败：读取数据时出错。" and the data
// layer's reason), never as a list with nothing in it. A page closed, or a
// control whose newer read replaces it, lets the read go without waiting.
// Nothing is kept between reads: every page opened reads what is in the
// database then.
//
// Use:
//   platform::FillComboWhenRead(combo, varnik::OpeningRows(global, sql, {}, {"name"}, "key"));
//   varnik::ReadOnOpening<Form>(page, global, read, shown, failed);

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
    // value, never a widget.
    OpeningResult(CGlobal* global, Read read);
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

} // namespace varnik
