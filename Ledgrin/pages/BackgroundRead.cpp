#include <pages/BackgroundRead.h>

#include <Tablor/ADODatabase.h>
#include <Varnik/Global.h>

platform::LongTaskOutcome ReadOffUiThread(QWidget* owner, const QString& label, CGlobal* global,
                                          const std::function<void(CADODatabase* db, platform::LongTask& task)>& read)
{
    const QString connection = global ? global->ConnectionString() : QString();
    CADODatabase* shared = global ? global->GetConnection() : nullptr;
    return platform::RunLongTask(owner, label, [&](platform::LongTask& task) {
        CADODatabase own;
        read(!connection.isEmpty() && own.Open(connection) == 1 ? &own : shared, task);
    });
}
