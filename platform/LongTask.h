#pragma once
// Long work (an export with its compression, a print) off the UI thread.
// The window keeps answering meanwhile: it repaints and its timers run,
// while a progress dialog with 取消 stands over it and takes the operator's
// input, so nothing the work reads from can be changed or closed under it.

#include <platform/PlatformExport.h>

#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

class QWidget;

namespace platform {

class LongTaskCancelHook;

// What the work sees of its task. Every member may be called from any thread.
class PLATFORM_UI_EXPORT LongTask {
public:
    // The steps the work will take; 0 (the default): not known, the dialog
    // only shows that it is busy.
    void SetTotal(qint64 total) { m_total = total; }
    // Steps done so far.
    void SetDone(qint64 done);
    qint64 Total() const { return m_total; }
    qint64 Done() const { return m_done; }
    // What 取消 does: the work stops at its next look at Cancelled(), and
    // what waits where it cannot look is stopped by its hooks
    // (LongTaskCancelHook), called here, on the thread that cancels.
    void Cancel();
    bool Cancelled() const { return m_cancelled; }
    // While true, the work waits for a connection to read through (its
    // program holds as many as it may, each one reading): the dialog says
    // so ("等待…"), and 取消 ends that wait as it ends the work.
    void SetWaiting(bool waiting) { m_waiting = waiting; }
    bool Waiting() const { return m_waiting; }

private:
    friend class LongTaskCancelHook;
    std::atomic<qint64> m_total{0};
    std::atomic<qint64> m_done{0};
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_waiting{false};
    std::mutex m_hooksMutex;
    std::vector<const LongTaskCancelHook*> m_hooks; // under m_hooksMutex
};

// While it lives, `stop` is called when `task` is cancelled (at once when
// it is already), on the thread that cancels it; its end waits for a call
// under way, so `stop` is never called after it. For work that waits where
// it cannot look at Cancelled(), such as a read waiting on the database
// server. Nothing is called for a null task. `stop` must not cancel the
// task itself.
class PLATFORM_UI_EXPORT LongTaskCancelHook {
public:
    LongTaskCancelHook(LongTask* task, std::function<void()> stop);
    ~LongTaskCancelHook();
    LongTaskCancelHook(const LongTaskCancelHook&) = delete;
    LongTaskCancelHook& operator=(const LongTaskCancelHook&) = delete;

private:
    friend class LongTask;
    LongTask* m_task;
    std::function<void()> m_stop;
};

// The task the calling thread works for; null outside one.
PLATFORM_UI_EXPORT LongTask* CurrentLongTask();
// True when the calling thread works for a task that was cancelled.
PLATFORM_UI_EXPORT bool LongTaskCancelled();
// LongTask::SetWaiting of the task the calling thread works for, if any.
PLATFORM_UI_EXPORT void SetLongTaskWaiting(bool waiting);
// What a task's dialog says while its work waits for a connection.
PLATFORM_UI_EXPORT QString LongTaskWaitingText();

// The caption of every progress dialog: the program's own title, set at
// start-up. Unset (empty), the running program's title (ProgramTitle).
PLATFORM_UI_EXPORT void SetLongTaskTitle(const QString& title);
PLATFORM_UI_EXPORT QString LongTaskTitle();

enum class LongTaskOutcome { Finished, Cancelled };

// Runs `work` on a thread of its own and returns once it has ended, a
// modal progress dialog showing `label` meanwhile over `owner`'s window.
// On a thread that already works for a task, or off the UI thread, `work`
// runs on the calling thread, for the task there is. An exception the work
// throws passes to the caller once the work has ended.
PLATFORM_UI_EXPORT LongTaskOutcome RunLongTask(QWidget* owner, const QString& label,
                                               const std::function<void(LongTask&)>& work);

// Runs `call` on the UI thread and returns when it has run: at once on the
// UI thread, else through the UI thread's event loop (which RunLongTask
// keeps running while its work runs).
PLATFORM_UI_EXPORT void RunOnUiThread(const std::function<void()>& call);

// Tests: while alive, `step` is called on the work's thread each time a
// task's work reports a step, so a test can hold the work at a point (say,
// until a timer of the UI thread has fired) or cancel it there.
class PLATFORM_UI_EXPORT LongTaskWatch {
public:
    explicit LongTaskWatch(std::function<void(LongTask&)> step);
    ~LongTaskWatch();
    LongTaskWatch(const LongTaskWatch&) = delete;
    LongTaskWatch& operator=(const LongTaskWatch&) = delete;

    void Step(LongTask& task) const { m_step(task); }

private:
    std::function<void(LongTask&)> m_step;
    LongTaskWatch* m_previous = nullptr;
};

} // namespace platform
