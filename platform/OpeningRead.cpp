#include <platform/BackgroundRelease.h>
#include <platform/OpeningRead.h>

#include <QDeadlineTimer>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace platform {

namespace {

class OpeningReadHolder;

// The reads started and not shown yet, on their targets' thread: the
// window's.
std::vector<OpeningReadHolder*>& Pending()
{
    static auto* const pending = new std::vector<OpeningReadHolder*>;
    return *pending;
}

// What the read calls, on its own thread, when it moved: one call to its
// holder, on the holder's thread, at a time, and none once the holder has
// let the read go.
struct Listener {
    std::mutex mutex;
    OpeningReadHolder* holder = nullptr; // under `mutex`
    std::atomic<bool> queued{false};

    void Changed(const std::shared_ptr<Listener>& self);
    void Forget()
    {
        std::lock_guard lock(mutex);
        holder = nullptr;
    }
};

// One read of a target: a child of the target, so it goes with it.
class OpeningReadHolder final : public QObject {
public:
    OpeningReadHolder(QObject* target, std::shared_ptr<RowResult> read,
                      std::function<void(const RowResult& read)> shown)
        : QObject(target)
        , m_read(std::move(read))
        , m_shown(std::move(shown))
        , m_listener(std::make_shared<Listener>())
    {
        m_listener->holder = this;
        Pending().push_back(this);
    }

    ~OpeningReadHolder() override { LetGo(); }

    void Start()
    {
        m_read->Start([listener = m_listener] { listener->Changed(listener); });
    }

    const RowResult& Read() const { return *m_read; }
    bool Done() const { return m_done; }

    // The read told that it moved: shown once it has ended.
    void Moved()
    {
        if (!m_done && m_read && m_read->GetState() != RowResult::State::Reading)
            Show();
    }

    // Shows the ended read, once; the holder goes afterwards.
    void Show()
    {
        if (m_done)
            return;
        m_done = true;
        Unlist();
        std::shared_ptr<RowResult> read = m_read;
        const std::function<void(const RowResult&)> shown = std::move(m_shown);
        const QPointer<OpeningReadHolder> self(this);
        if (shown)
            shown(*read);
        // What was shown may have closed the target, and this with it.
        if (!self)
            return;
        LetGo();
        deleteLater();
    }

    // A newer read of the target: this one shows nothing.
    void Drop()
    {
        if (m_done)
            return;
        m_done = true;
        Unlist();
        LetGo();
        deleteLater();
    }

private:
    void Unlist()
    {
        std::vector<OpeningReadHolder*>& pending = Pending();
        pending.erase(std::remove(pending.begin(), pending.end(), this), pending.end());
    }

    // Hears no more of the read and lets it go: a read under way stops and
    // ends behind, one ended is freed off this thread.
    void LetGo()
    {
        Unlist();
        m_listener->Forget();
        m_shown = nullptr;
        std::shared_ptr<RowResult> read = std::move(m_read);
        if (read && read->GetState() != RowResult::State::Reading)
            ReleaseInBackground(std::move(read));
    }

    std::shared_ptr<RowResult> m_read;
    std::function<void(const RowResult&)> m_shown;
    std::shared_ptr<Listener> m_listener;
    bool m_done = false;
};

void Listener::Changed(const std::shared_ptr<Listener>& self)
{
    std::lock_guard lock(mutex);
    if (!holder || queued.exchange(true))
        return;
    QMetaObject::invokeMethod(
        holder,
        [self] {
            self->queued = false;
            if (self->holder)
                self->holder->Moved();
        },
        Qt::QueuedConnection);
}

// Whether `holder`'s target is `root` or inside it.
bool Under(const OpeningReadHolder* holder, const QObject* root)
{
    for (const QObject* object = holder->parent(); object; object = object->parent())
        if (object == root)
            return true;
    return false;
}

OpeningReadHolder* FirstPendingUnder(const QObject* root)
{
    for (OpeningReadHolder* holder : Pending())
        if (Under(holder, root))
            return holder;
    return nullptr;
}

} // namespace

void ShowOpeningRead(QObject* target, std::shared_ptr<RowResult> read, std::function<void(const RowResult& read)> shown)
{
    if (!target)
        return;
    // The target's earlier read, not shown yet, shows nothing now.
    const std::vector<OpeningReadHolder*> pending = Pending();
    for (OpeningReadHolder* holder : pending)
        if (holder->parent() == target)
            holder->Drop();
    if (!read)
        return;
    auto* holder = new OpeningReadHolder(target, std::move(read), std::move(shown));
    holder->Start();
}

bool OpeningReadsPending(const QObject* root)
{
    return root && FirstPendingUnder(root) != nullptr;
}

bool AwaitOpeningReads(const QObject* root, int milliseconds)
{
    if (!root)
        return true;
    const QDeadlineTimer deadline(milliseconds);
    while (OpeningReadHolder* holder = FirstPendingUnder(root)) {
        const int left = deadline.isForever() ? -1 : int(std::max<qint64>(deadline.remainingTime(), 0));
        // Its connection handed back too, so what the test does next never
        // meets it still lent.
        if (!holder->Read().WaitForRelease(left))
            return false;
        holder->Show();
    }
    return true;
}

} // namespace platform
