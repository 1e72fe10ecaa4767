#pragma once
// Rows of a growing table looked up by the keys a screen already holds (the
// occupied rooms' bills, a day's bills): the keys are bound, so each
// statement searches the table's index on them whatever the table's age.
// A sub-select of the same keys leaves the choice to the planner, which on
// PostgreSQL reads a young table, or one with many keys wanted, whole.

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

class CADODatabase;
class CADORecordset;

namespace lobbix {

// Runs `sql` once for each run of at most 500 of `keys` (none without
// keys), "%1" in it standing for their marks, bound after the values of
// `before`, and hands every row to `read`; the rows of one key come in the
// statement's order. A statement that fails is reported as any read and
// ends the look-up.
void ForKeys(CADODatabase& db, const QString& sql, const QVariantList& before, const QStringList& keys,
             const std::function<void(CADORecordset&)>& read);

// The same, each statement taking the rows' locks until the transaction
// ends (select ... for update on PostgreSQL, the write lock on SQLite).
void ForKeysForUpdate(CADODatabase& db, const QString& sql, const QVariantList& before, const QStringList& keys,
                      const std::function<void(CADORecordset&)>& read);

} // namespace lobbix
