#pragma once
// Which bound values of a statement are a column's whole new value: the
// '?' that stands alone in an INSERT's VALUES list or on the right of an
// UPDATE's "column = ?". Those are the values whose text is held to the
// column's declared size, as the recordset's setter holds it.

#include <QString>

#include <vector>

namespace tablor {

struct StatementTargets {
    QString table;                // the written table, as named (unquoted); empty when none
    struct Target {
        int parameter;            // 0-based index among the statement's '?'
        QString column;           // the column, as named; empty when given by position
        int position;             // column position when the INSERT names no columns, else -1
    };
    std::vector<Target> targets;
};

// The targets of `sql`; none for anything but INSERT ... VALUES and UPDATE ... SET.
StatementTargets FindStatementTargets(const QString& sql);

} // namespace tablor
