#pragma once
// What the benches of a read a button makes share (DialogButtonBench, the
// front desk's; PageButtonBench, the back office's report pages): the
// window's longest gap and blocked time while a press is measured, and
// another workstation holding every table of both databases.

#include "RunTimes.h"

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>

#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace pressbench {

// The longest of the runs named `name`; -1 when none ran.
inline double Longest(const std::string& name)
{
    const auto runs = venuehistory::RunTimes().find(name);
    if (runs == venuehistory::RunTimes().end() || runs->second.empty())
        return -1;
    return *std::max_element(runs->second.begin(), runs->second.end());
}

// `text` padded to `width` columns of a terminal, a Chinese character
// taking two.
inline std::string Padded(const std::string& text, int width)
{
    int columns = 0;
    for (const QChar c : QString::fromStdString(text))
        columns += c.unicode() >= 0x2E80 ? 2 : 1;
    return text + std::string(std::max(0, width - columns), ' ');
}

// The window's longest gap while it lives (as WindowGaps measures it) and
// the longest time within one gap that the window's thread was blocked:
// neither running nor waiting to run, by its own scheduler counters.
class WindowStalls {
public:
    WindowStalls()
    {
        m_clock.start();
        m_last = Sample();
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
        m_timer.start();
    }
    WindowStalls(const WindowStalls&) = delete;
    WindowStalls& operator=(const WindowStalls&) = delete;

    double LongestGap() const { return double(std::max(m_longestGap, m_clock.elapsed() - m_last.at)); }
    double LongestBlock() const { return m_longestBlock; }

private:
    struct Counters {
        qint64 at = 0;       // ms since the start
        qint64 running = 0;  // ns on a CPU
        qint64 waiting = 0;  // ns runnable, waiting for a CPU
    };
    Counters Sample() const
    {
        Counters counters;
        counters.at = m_clock.elapsed();
        QFile stat(QStringLiteral("/proc/thread-self/schedstat"));
        if (stat.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> fields = stat.readAll().simplified().split(' ');
            counters.running = fields.value(0).toLongLong();
            counters.waiting = fields.value(1).toLongLong();
        }
        return counters;
    }
    void Tick()
    {
        const Counters now = Sample();
        const qint64 gap = now.at - m_last.at;
        const double scheduled = double(now.running - m_last.running + now.waiting - m_last.waiting) / 1e6;
        m_longestGap = std::max(m_longestGap, gap);
        m_longestBlock = std::max(m_longestBlock, std::max(0.0, double(gap) - scheduled));
        m_last = now;
    }

    QElapsedTimer m_clock;
    QTimer m_timer;
    Counters m_last;
    qint64 m_longestGap = 0;
    double m_longestBlock = 0;
};

// Another workstation holding every table of both databases whole, from
// a thread of its own (so letting go costs the window nothing): held once
// made, let go when told, at the latest when it goes.
class HeldTables {
public:
    HeldTables(const QString& main, const QString& member)
        : m_thread([this, main, member] { Hold({main, member}); })
    {
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [this] { return m_held; });
    }
    ~HeldTables()
    {
        LetGoAfter(0);
        m_thread.join();
    }
    // Lets go `milliseconds` from now.
    void LetGoAfter(int milliseconds)
    {
        {
            std::lock_guard lock(m_mutex);
            if (!m_deadline)
                m_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        }
        m_wake.notify_all();
    }
    bool LetGo() const
    {
        std::lock_guard lock(m_mutex);
        return m_letGo;
    }

private:
    void Hold(const QStringList& connections)
    {
        std::vector<std::unique_ptr<CADODatabase>> held;
        for (const QString& connection : connections) {
            auto db = std::make_unique<CADODatabase>();
            if (db->Open(connection) != 1)
                continue;
            QStringList tables;
            {
                std::unique_ptr<CADORecordset> rs(
                    db->Query(QStringLiteral("select tablename from pg_tables where schemaname = current_schema()")));
                for (; rs && !rs->IsEOF(); rs->MoveNext())
                    tables << rs->FieldString(0);
            }
            if (tables.isEmpty())
                continue;
            db->BeginTrans();
            try {
                CADORecordset rs(db.get());
                rs.Execute(
                    QStringLiteral("lock table %1 in access exclusive mode").arg(tables.join(QStringLiteral(", "))));
            } catch (const CAdoError& error) {
                // Held or not, the bench goes on: its waits then show the tables were not held.
                std::fprintf(stderr, "the tables could not be held: %s\n", qPrintable(error.Description()));
                db->RollbackTrans();
                continue;
            }
            held.push_back(std::move(db));
        }
        std::unique_lock lock(m_mutex);
        m_held = true;
        m_wake.notify_all();
        m_wake.wait(lock, [this] { return m_deadline.has_value(); });
        m_wake.wait_until(lock, *m_deadline, [] { return false; });
        lock.unlock();
        for (const std::unique_ptr<CADODatabase>& db : held)
            db->RollbackTrans();
        lock.lock();
        m_letGo = true;
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_held = false;
    bool m_letGo = false;
    std::optional<std::chrono::steady_clock::time_point> m_deadline;
    std::thread m_thread;
};

} // namespace pressbench
