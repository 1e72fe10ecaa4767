#include <Varnik/DatabaseIdentity.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>

#include <QUuid>

#include <map>
#include <memory>
#include <mutex>

namespace varnik {

namespace {

struct KnownIdentity {
    std::weak_ptr<tablor::Connection> connection;
    QString identity;
};

std::mutex g_knownMutex;
// By connection: an Open makes a new one, so a database opened elsewhere is read anew.
std::map<const tablor::Connection*, KnownIdentity> g_known; // guarded by g_knownMutex

QString ReadIdentity(CADODatabase& db)
{
    const std::unique_ptr<CADORecordset> rs(
        db.Query(QStringLiteral("select strIdentity from tbl_system_Identity where nIdentityID=1")));
    return rs && !rs->IsEOF() ? rs->FieldString(0).trimmed() : QString();
}

} // namespace

QString DatabaseIdentity(CADODatabase& db)
{
    const std::shared_ptr<tablor::Connection> connection = db.GetConnection();
    if (!connection || !db.IsOpen())
        throw CAdoError(tablor::ObjectClosedText());
    {
        const std::lock_guard lock(g_knownMutex);
        const auto found = g_known.find(connection.get());
        if (found != g_known.end() && found->second.connection.lock() == connection)
            return found->second.identity;
    }
    QString identity = ReadIdentity(db);
    if (identity.isEmpty()) {
        // Made outside any transaction, so it stays whatever the work around it does.
        if (db.TransactionDepth() > 0)
            throw CAdoError(QStringLiteral("数据库还没有标识，这次没有记账，请再操作一次。"));
        try {
            tablor::Execute(db, QStringLiteral("insert into tbl_system_Identity (nIdentityID, strIdentity) values (1, ?)"),
                            {QUuid::createUuid().toString(QUuid::WithoutBraces)});
        } catch (const CAdoError&) {
            // Another program made it first; read below.
        }
        identity = ReadIdentity(db);
        if (identity.isEmpty())
            throw CAdoError(QStringLiteral("数据库的标识不能建立，这次没有记账，请再操作一次。"));
    }
    const std::lock_guard lock(g_knownMutex);
    for (auto entry = g_known.begin(); entry != g_known.end();)
        entry = entry->second.connection.expired() ? g_known.erase(entry) : std::next(entry);
    g_known[connection.get()] = {connection, identity};
    return identity;
}

} // namespace varnik
