#pragma once
// A statement run once on a borrowed database, without a result.

#include <Tablor/TablorExport.h>

#include <QString>
#include <QVariantList>

#include <memory>

class CADODatabase;

namespace tablor {
class Connection;
}

class TABLOR_EXPORT CADOCommand {
public:
    CADOCommand();
    explicit CADOCommand(CADODatabase* database);
    virtual ~CADOCommand();
    CADOCommand(const CADOCommand&) = delete;
    CADOCommand& operator=(const CADOCommand&) = delete;

    // Runs `text` once; 1 on success, 0 on failure after showing the
    // provider's text. The command binds to its database's connection on
    // its first run and keeps that binding. A stored procedure
    // (`storedProcedure` non-zero) is run as "CALL name()"; `asyncFetch`
    // changes nothing here, results are always fetched whole.
    int Execute(const QString& text, int storedProcedure = 0, int asyncFetch = 0);
    int Execute(const QString& text, const QVariantList& params, int storedProcedure = 0, int asyncFetch = 0);

private:
    CADODatabase* m_pDatabase = nullptr;
    std::shared_ptr<tablor::Connection> m_connection;
    bool m_bound = false;
};
