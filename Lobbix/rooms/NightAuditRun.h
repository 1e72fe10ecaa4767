#pragma once
// The night audit off the window's thread: nightaudit::PostRoomRent on a
// thread of its own, through a connection of its own to the main database
// (a connection belongs to one thread), the server's time read on it, the
// planner's statistics refreshed on it afterwards. The window sees a result
// (platform::RowResult) that platform::ShowOpeningRead shows once the audit
// has ended, as a dialog's opening read is shown, and the audit's progress
// meanwhile. Asked to stop (Cancel), the audit stops between rooms; its end
// then follows the room under way.

#include <Varnik/PressSeries.h>
#include <rooms/NightAudit.h>

#include <platform/RowResult.h>

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace nightaudit {

// What an audit run is given.
struct AuditJob {
    // The main database's connection string: the run opens its own.
    QString connection;
    // Its `now`, `stopRequested`, `progress` and `press` are the run's own.
    NightAuditInput input;
    // The audit's press, a series of the run's own: each transaction that
    // posts keeps a key made of it.
    PressSeries presses{QStringLiteral("nightaudit")};
};

// How an audit run ended.
struct AuditEnd {
    NightAuditResult result;
    // What the data layer reported on the audit's thread, where no box
    // could be shown: for the window to tell.
    QStringList reported;
};

// The texts of the audit's list row `row`, numbered `number` ("序号" to
// "本次过租数量").
QStringList ListTexts(const NightAuditRow& row, int number);

class AuditRun final : public platform::RowResult {
public:
    explicit AuditRun(AuditJob job);
    // A run let go before its thread has ended is asked to stop and ends
    // behind, counted as abandoned work (platform/AbandonedWork.h) until
    // then.
    ~AuditRun() override;
    AuditRun(const AuditRun&) = delete;
    AuditRun& operator=(const AuditRun&) = delete;

    // Starts the audit on its thread; `changed` is called there once it has
    // ended. Once only.
    void Start(std::function<void()> changed) override;
    void WaitFor(qint64 rows) const override;
    bool WaitForEnd(int milliseconds = -1) const override;
    // Until its connection is closed too.
    bool WaitForRelease(int milliseconds = -1) const override;
    // Reading until the audit has ended, then Complete: what went wrong is
    // the audit's own to tell (End), never a failed read.
    State GetState() const override;
    // Asks the audit to stop between rooms; nothing once it has ended.
    void Cancel() override;
    // The list's rows (ListTexts) once ended; none before.
    qint64 Count() const override;
    qint64 FirstPageCount() const override;
    std::vector<platform::TextRow> Rows(qint64 first, qint64 count) const override;
    // Always empty.
    QString FailureText() const override;

    // The rooms audited so far and the rooms to audit (0 until what is due
    // has been read).
    int Done() const;
    int Rooms() const;
    bool StopRequested() const;
    // How it ended; only once it has (WaitForEnd, or GetState not Reading).
    const AuditEnd& End() const;
    // The list's rows (ListTexts) as a result read whole, for a list to be
    // a view over: it holds the rows alone, not the run. Once ended.
    std::shared_ptr<const platform::RowResult> ListRows() const;

private:
    struct Shared;
    static void Work(std::shared_ptr<Shared> state);
    std::shared_ptr<Shared> m_state;
};

} // namespace nightaudit
