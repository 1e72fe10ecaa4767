/*
 * Runs lengthy work on a worker thread while a nested event loop on the UI thread keeps painting,
 * and returns to the caller only when the work has ended. The LongTask is what both sides share:
 * the work reports progress into it and asks it about cancelling, and a timer copies its state
 * into the dialog. Cancelling is a request: a flag the work must look at, plus hooks that
 * interrupt what it is blocked in. A thread-local pointer lets code deep inside the work find its
 * task without being passed it.
 */
#include <platform/LongTask.h>

#include <platform/Reporting.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <exception>
#include <mutex>
#include <thread>

namespace platform {

namespace {

// Set per thread: a thread the work starts itself finds null here and is in no task.
thread_local LongTask* t_current = nullptr;
std::mutex g_titleMutex;
QString g_title;
std::atomic<LongTaskWatch*> g_watch{nullptr};

// Puts back the previous pointer rather than null, so that a nested run leaves the outer task
// current.
struct CurrentTaskScope {
    explicit CurrentTaskScope(LongTask* task)
        : previous(std::exchange(t_current, task))
    {
    }
    ~CurrentTaskScope() { t_current = previous; }
    LongTask* previous;
};

bool OnUiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// The dialog over the window while the work runs: 取消, Escape and the
// close box all ask the work to stop, and the dialog stays up until it has.
class LongTaskDialog : public QDialog {
public:
    LongTaskDialog(QWidget* parent, const QString& label, LongTask& task)
        : QDialog(parent)
        , m_task(task)
    {
        setObjectName(QStringLiteral("LongTaskProgress"));
        setWindowTitle(LongTaskTitle());
        setWindowModality(Qt::ApplicationModal);
        auto* layout = new QVBoxLayout(this);
        m_label = new QLabel(label, this);
        m_labelText = label;
        layout->addWidget(m_label);
        m_bar = new QProgressBar(this);
        // An empty range makes Qt show a busy bar, right until a total is known.
        m_bar->setRange(0, 0);
        m_bar->setMinimumWidth(320);
        layout->addWidget(m_bar);
        m_cancel = new QPushButton(QStringLiteral("取消"), this);
        m_cancel->setObjectName(QStringLiteral("LongTaskCancel"));
        layout->addWidget(m_cancel, 0, Qt::AlignHCenter);
        connect(m_cancel, &QPushButton::clicked, this, [this] { reject(); });
    }

    // QDialog::reject is not called, since it would hide the dialog while the work still runs.
    void reject() override
    {
        m_task.Cancel();
        m_cancel->setEnabled(false);
        m_label->setText(QStringLiteral("正在取消……"));
    }

    void Refresh()
    {
        // After a cancel the label is left alone, or the next tick would overwrite the cancelling
        // text.
        if (!m_task.Cancelled())
            m_label->setText(m_task.Waiting() ? LongTaskWaitingText() : m_labelText);
        const qint64 total = m_task.Total();
        if (total <= 0) {
            m_bar->setRange(0, 0);
            return;
        }
        constexpr int kScale = 1000;
        m_bar->setRange(0, kScale);
        // Scaled because the counts are 64-bit and the bar takes int: 2,000,000,000 of
        // 8,000,000,000 gives 250 of 1000. A count past the total stays at 1000.
        m_bar->setValue(int(std::min(total, m_task.Done()) * kScale / total));
    }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        event->ignore();
        reject();
    }

private:
    LongTask& m_task;
    QLabel* m_label = nullptr;
    QString m_labelText;
    QProgressBar* m_bar = nullptr;
    QPushButton* m_cancel = nullptr;
};

// Keeps the operator's input from every window but the task's dialog, from
// the start: the dialog shows only once the work has taken a moment, so a
// short task does not flash one.
class InputBlocker : public QObject {
public:
    explicit InputBlocker(QDialog& dialog)
        : m_dialog(dialog)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~InputBlocker() override { QCoreApplication::instance()->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // What the operator does; a close or key the program sends itself passes.
        if (!event->spontaneous())
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::Drop:
        case QEvent::TouchBegin:
        case QEvent::Close:
            break;
        default:
            return false;
        }
        // A box the work asks for (a failure, a question) is answered too:
        // the work waits for it.
        const QWidget* asked = QApplication::activeModalWidget();
        // With the dialog itself as the active modal widget, no other box is waiting for an
        // answer.
        if (asked == &m_dialog)
            asked = nullptr;
        if (auto* widget = qobject_cast<QWidget*>(watched))
            return widget->window() != &m_dialog && (!asked || widget->window() != asked);
        // Input reaches the native QWindow before its widget, so both are checked. The dialog has
        // no window handle until it is first shown.
        if (auto* window = qobject_cast<QWindow*>(watched))
            return window != m_dialog.windowHandle() && (!asked || window != asked->windowHandle());
        return false;
    }

private:
    QDialog& m_dialog;
};

constexpr int kShowDialogAfterMs = 300;

} // namespace

void LongTask::Cancel()
{
    // The flag is set before the lock is taken, so a hook being registered meanwhile either sees
    // it or is in the list walked below. It may meet both, so a stop function must bear being
    // called twice.
    m_cancelled = true;
    std::lock_guard lock(m_hooksMutex);
    for (const LongTaskCancelHook* hook : m_hooks)
        hook->m_stop();
}

LongTaskCancelHook::LongTaskCancelHook(LongTask* task, std::function<void()> stop)
    : m_task(task)
    , m_stop(std::move(stop))
{
    if (!m_task || !m_stop)
        return;
    std::lock_guard lock(m_task->m_hooksMutex);
    m_task->m_hooks.push_back(this);
    if (m_task->Cancelled())
        m_stop();
}

// Takes the lock Cancel holds while calling hooks, so a stop running on another thread ends before
// the hook goes.
LongTaskCancelHook::~LongTaskCancelHook()
{
    if (!m_task || !m_stop)
        return;
    std::lock_guard lock(m_task->m_hooksMutex);
    std::erase(m_task->m_hooks, this);
}

void LongTask::SetDone(qint64 done)
{
    m_done = done;
    // The watch runs on the thread that reports progress, after the new count is stored.
    if (LongTaskWatch* watch = g_watch.load())
        watch->Step(*this);
}

void SetLongTaskTitle(const QString& title)
{
    std::lock_guard lock(g_titleMutex);
    g_title = title;
}

QString LongTaskTitle()
{
    {
        std::lock_guard lock(g_titleMutex);
        if (!g_title.isEmpty())
            return g_title;
    }
    return ProgramTitle();
}

LongTask* CurrentLongTask()
{
    return t_current;
}

bool LongTaskCancelled()
{
    return t_current && t_current->Cancelled();
}

void SetLongTaskWaiting(bool waiting)
{
    if (t_current)
        t_current->SetWaiting(waiting);
}

QString LongTaskWaitingText()
{
    return QStringLiteral("等待…（本程序的其他查询正在读取数据库，有空的连接时开始读取）");
}

LongTaskOutcome RunLongTask(QWidget* owner, const QString& label, const std::function<void(LongTask&)>& work)
{
    // Work already inside a task, off the UI thread or without a QApplication runs in place, with
    // no dialog. A nested call uses the outer task, so cancelling that one reaches it and makes it
    // return Cancelled too.
    if (t_current || !OnUiThread() || !qobject_cast<QApplication*>(QCoreApplication::instance())) {
        LongTask here;
        LongTask& task = t_current ? *t_current : here;
        CurrentTaskScope scope(&task);
        work(task);
        return task.Cancelled() ? LongTaskOutcome::Cancelled : LongTaskOutcome::Finished;
    }
    LongTask task;
    QWidget* parent = owner ? owner->window() : QApplication::activeWindow();
    LongTaskDialog dialog(parent, label, task);
    QEventLoop loop;
    std::exception_ptr failure;
    std::thread worker([&] {
        {
            CurrentTaskScope scope(&task);
            try {
                work(task);
            } catch (...) {
                // An exception leaving a thread's function would end the program, so it is carried
                // over to the caller.
                failure = std::current_exception();
            }
        }
        // Queued, so that work which ends before loop.exec() starts still stops the loop: a direct
        // quit at that moment would be lost.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    InputBlocker blocker(dialog);
    QTimer refresh;
    refresh.setInterval(100);
    QElapsedTimer running;
    running.start();
    QObject::connect(&refresh, &QTimer::timeout, &dialog, [&dialog, &running] {
        // Never over a box the work has asked for: that box would take no input.
        if (!dialog.isVisible() && running.hasExpired(kShowDialogAfterMs) && !QApplication::activeModalWidget())
            dialog.show();
        dialog.Refresh();
    });
    refresh.start();
    loop.exec();
    // Joined before `failure` is read and before the locals the worker refers to go away.
    worker.join();
    refresh.stop();
    dialog.hide();
    // A failure wins over a cancel: the caller gets the exception even when the task was
    // cancelled.
    if (failure)
        std::rethrow_exception(failure);
    return task.Cancelled() ? LongTaskOutcome::Cancelled : LongTaskOutcome::Finished;
}

void RunOnUiThread(const std::function<void()>& call)
{
    // A blocking queued call from the UI thread to itself would deadlock, so there the call is
    // made directly.
    if (OnUiThread() || !QCoreApplication::instance()) {
        call();
        return;
    }
    QMetaObject::invokeMethod(QCoreApplication::instance(), call, Qt::BlockingQueuedConnection);
}

LongTaskWatch::LongTaskWatch(std::function<void(LongTask&)> step)
    : m_step(std::move(step))
    , m_previous(g_watch.exchange(this))
{
}

LongTaskWatch::~LongTaskWatch()
{
    // Watches nest and must end in reverse order: with A made, then B, the end of B puts A back.
    g_watch = m_previous;
}

} // namespace platform
