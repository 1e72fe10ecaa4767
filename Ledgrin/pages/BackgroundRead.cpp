#include <pages/BackgroundRead.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/AdoError.h>
#include <Varnik/Global.h>

#include <platform/MessageBox.h>

#include <optional>

StopReadOnCancel::StopReadOnCancel(platform::LongTask* task, CADODatabase& db)
    : m_db(db)
{
    m_hook.emplace(task, db.StatementStopper());
}

StopReadOnCancel::~StopReadOnCancel()
{
    // No stop comes once the hook is gone.
    m_hook.reset();
    m_db.ResumeStatements();
}

bool StoppedByCancel(const platform::LongTask* task, const CAdoError& failure)
{
    return task && task->Cancelled() && tablor::IsCancelled(failure);
}

ReadOutcome ReadOffUiThread(QWidget* owner, const QString& label, CGlobal* global, const QString& action,
                            const std::function<void(CADODatabase& db, platform::LongTask& task)>& read)
{
    std::optional<QString> failure;
    const platform::LongTaskOutcome outcome = platform::RunLongTask(owner, label, [&](platform::LongTask& task) {
        QString error = QStringLiteral("No connection string.");
        // A wait for a read connection (the program holds as many as it
        // may) says so, and 取消 ends it.
        CGlobal::ReadConnection own;
        if (global)
            own = global->TakeReadConnection(
                error, nullptr, [&task] { return task.Cancelled(); },
                [&task](bool waiting) { task.SetWaiting(waiting); });
        if (!own && task.Cancelled())
            return;
        try {
            if (!own)
                throw ReadConnectionRefused(error);
            // Every statement of the read as of one moment, where one that
            // fails throws instead of showing its box and going on as if it
            // had read nothing.
            const tablor::ReadSnapshot snapshot(*own);
            if (const CAdoError* failure = snapshot.Failure())
                throw *failure;
            const StopReadOnCancel stop(&task, *own);
            read(*own, task);
        } catch (const CAdoError& error) {
            if (!StoppedByCancel(&task, error))
                failure = ReadFailureBoxText(action, error);
        }
        // Handed back to the context as `own` goes.
    });
    if (failure) {
        ::MessageBox(owner, *failure, ReadFailureCaption(), MB_OK | MB_ICONERROR);
        return ReadOutcome::Failed;
    }
    return outcome == platform::LongTaskOutcome::Cancelled ? ReadOutcome::Cancelled : ReadOutcome::Finished;
}
