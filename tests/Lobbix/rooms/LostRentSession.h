#pragma once
// While it lives, the session of the connection that posts room rent is
// lost for good once that connection has committed a transaction: every
// statement it runs after fails as on a lost server session
// (tablor::ConnectionLostText), on either engine, as when the network to
// the server goes down behind a commit. The connection is known by the
// address the data layer tells while it is open: the audit whose
// connection it is must have ended before this goes.

#include <Tablor/AdoError.h>
#include <Tablor/StatementObserver.h>

#include <QString>
#include <QVariantList>

#include <mutex>

namespace roomstest {

class LostRentSession {
public:
    LostRentSession()
    {
        m_previous = tablor::SetConnectionStatementObserver(
            [this](const void* connection, const QString& sql, const QVariantList&) { Told(connection, sql); });
    }
    ~LostRentSession() { tablor::SetConnectionStatementObserver(std::move(m_previous)); }
    LostRentSession(const LostRentSession&) = delete;
    LostRentSession& operator=(const LostRentSession&) = delete;

    // Whether the session was lost and a statement failed for it.
    bool Struck() const
    {
        std::lock_guard lock(m_mutex);
        return m_struck;
    }

private:
    void Told(const void* connection, const QString& sql)
    {
        std::lock_guard lock(m_mutex);
        if (connection == m_lost) {
            // A rollback of a lost session changes nothing on the server.
            if (sql == QLatin1String("ROLLBACK"))
                return;
            m_struck = true;
            throw CAdoError(tablor::ConnectionLostText(), QStringLiteral("08006"));
        }
        if (sql.startsWith(QLatin1String("insert into tbl_jz_bkxfb")))
            m_posting = connection;
        else if (sql == QLatin1String("COMMIT") && connection == m_posting)
            m_lost = connection;
    }

    mutable std::mutex m_mutex;
    const void* m_posting = nullptr; // under m_mutex
    const void* m_lost = nullptr;    // under m_mutex
    bool m_struck = false;           // under m_mutex
    tablor::ConnectionStatementObserver m_previous;
};

} // namespace roomstest
