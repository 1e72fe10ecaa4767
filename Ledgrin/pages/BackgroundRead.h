#pragma once
// A long read of a page (an analysis's figures) off the UI thread, through
// a connection of its own, so the window keeps answering and never shares
// a connection with the work. A read that cannot start, or that fails on
// its way, ends the work with one box that says so; it never goes on
// through the window's connection.

#include <Tablor/AdoError.h>
#include <Varnik/QueryResult.h>

#include <platform/LongTask.h>

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class CADODatabase;
class CGlobal;
class QWidget;

enum class ReadOutcome { Finished, Cancelled, Failed };

// While it lives, 取消 of `task` (none: nothing) stops the statement `db`
// waits on at once, on the server, and fails every later one
// (CADODatabase::StatementStopper); its end lets `db` take statements
// again, so its context can keep it for the next read.
class StopReadOnCancel {
public:
    StopReadOnCancel(platform::LongTask* task, CADODatabase& db);
    ~StopReadOnCancel();
    StopReadOnCancel(const StopReadOnCancel&) = delete;
    StopReadOnCancel& operator=(const StopReadOnCancel&) = delete;

private:
    CADODatabase& m_db;
    std::optional<platform::LongTaskCancelHook> m_hook;
};

// True when `failure` is the read stopped by 取消 of `task`: the work was
// given up, with nothing to tell.
bool StoppedByCancel(const platform::LongTask* task, const CAdoError& failure);

// Runs `read` as a long task (platform/LongTask.h) over `owner` showing
// `label`, handing it a connection of its own to the database of `global`
// (CGlobal::TakeReadConnection, handed back once the read is over; a wait
// for it while the program holds as many as it may says so, and 取消 ends
// it) in a
// read snapshot (tablor::ReadSnapshot), so every statement of `read` sees
// one moment and one that fails throws; 取消 stops a statement waiting
// on the server at once (StopReadOnCancel) and the outcome is Cancelled,
// with no box. When
// none can be opened, or `read` throws CAdoError, the outcome is Failed
// and one box over `owner` tells that `action` ("导出", "分析") failed and
// why. `read` leaves nothing behind when it throws: an export cancels its
// task first (CancelOnFailure), so its workbook is discarded.
ReadOutcome ReadOffUiThread(QWidget* owner, const QString& label, CGlobal* global, const QString& action,
                            const std::function<void(CADODatabase& db, platform::LongTask& task)>& read);

// Runs `step` (one read of the task's work); when it throws, `task` is
// cancelled before the exception passes on, so what the task was making (a
// workbook) is let go of unwritten.
template <class Step>
auto CancelOnFailure(platform::LongTask& task, Step&& step) -> decltype(step())
{
    try {
        return step();
    } catch (...) {
        task.Cancel();
        throw;
    }
}
