#pragma once
// A list's result read in order by work beside the list (an export, a
// print), on that work's own thread, while the result's read may still be
// under way: each row as soon as it is readable, so the work waits for
// nothing beyond the end of that read, and needs no database of its own.

#include <Varnik/VarnikExport.h>

#include <Tablor/AdoError.h>

#include <platform/RowResult.h>

#include <functional>
#include <vector>

namespace varnik {

class VARNIK_EXPORT ResultReader {
public:
    // Reads `result` from its first row; `result` outlives the reader.
    // While rows are awaited, `cancelled` (none: never) is looked at every
    // few hundredths of a second, and `waiting` (none: nothing) told
    // whether the result's read waits for a connection
    // (RowResult::Waiting), once for each change.
    explicit ResultReader(const platform::RowResult& result, std::function<bool()> cancelled = {},
                          std::function<void(bool waiting)> waiting = {});

    // The next row into `row`. False once every row was given, or once
    // `cancelled` said so while rows were awaited. Once every row a failed
    // read gave was given, throws why it failed (CAdoError).
    bool Next(platform::TextRow& row);

private:
    CAdoError Failure() const;
    // Tells `m_waiting` what the result's read does now.
    void TellWaiting(bool waiting);

    const platform::RowResult& m_result;
    std::function<bool()> m_cancelled;
    std::function<void(bool waiting)> m_waiting;
    bool m_toldWaiting = false;
    std::vector<platform::TextRow> m_batch;
    size_t m_next = 0;
    qint64 m_given = 0; // rows taken from the result
};

} // namespace varnik
