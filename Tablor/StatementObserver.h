#pragma once
// A hook told of every statement a connection runs, with its values, just
// before it runs, the transaction's own commands included ("BEGIN",
// "COMMIT", "ROLLBACK", savepoints). Tests and benches record what a screen
// asks the database, so they can read the plans of those very statements
// and replay them with the screen's commits.

#include <Tablor/TablorExport.h>

#include <QString>
#include <QVariantList>

#include <functional>
#include <utility>
#include <vector>

namespace tablor {

using StatementObserver = std::function<void(const QString& sql, const QVariantList& params)>;

// Installs `observer` for every connection of the process (an empty one
// removes it) and returns the one it replaces. It runs on the thread that
// runs the statement; it may run statements itself, which it is then told of.
TABLOR_EXPORT StatementObserver SetStatementObserver(StatementObserver observer);

// The same, told also which connection runs the statement: an address that
// stands for that connection while it is open, the same for each of its
// statements. Installed beside the observer above, never in its place, and
// told of a statement first.
using ConnectionStatementObserver =
    std::function<void(const void* connection, const QString& sql, const QVariantList& params)>;
TABLOR_EXPORT ConnectionStatementObserver SetConnectionStatementObserver(ConnectionStatementObserver observer);

struct RecordedStatement {
    QString sql;
    QVariantList params;
};

// Records every statement run while it lives (one recorder at a time).
class StatementRecorder {
public:
    StatementRecorder()
        : m_previous(SetStatementObserver(
              [this](const QString& sql, const QVariantList& params) { m_statements.push_back({sql, params}); }))
    {
    }
    ~StatementRecorder() { SetStatementObserver(std::move(m_previous)); }
    StatementRecorder(const StatementRecorder&) = delete;
    StatementRecorder& operator=(const StatementRecorder&) = delete;

    const std::vector<RecordedStatement>& Statements() const { return m_statements; }

private:
    std::vector<RecordedStatement> m_statements;
    StatementObserver m_previous;
};

} // namespace tablor
