#include <pages/BackgroundRead.h>

#include <Tablor/ADODatabase.h>
#include <Varnik/Global.h>

std::unique_ptr<CADODatabase> OpenOwnConnection(CGlobal* global)
{
    const QString connection = global ? global->ConnectionString() : QString();
    if (connection.isEmpty())
        return nullptr;
    auto own = std::make_unique<CADODatabase>();
    if (own->Open(connection) != 1)
        return nullptr;
    return own;
}

platform::LongTaskOutcome ReadOffUiThread(QWidget* owner, const QString& label, CGlobal* global,
                                          const std::function<void(CADODatabase* db, platform::LongTask& task)>& read)
{
    CADODatabase* shared = global ? global->GetConnection() : nullptr;
    return platform::RunLongTask(owner, label, [&](platform::LongTask& task) {
        const std::unique_ptr<CADODatabase> own = OpenOwnConnection(global);
        read(own ? own.get() : shared, task);
    });
}
