#pragma once
// What the base-data pages ask of the numbers (tbl_base_bhsz) before they
// delete any: a number in use by the front desk (occupied, or holding an
// open bill) is never deleted, neither by itself nor with its type.

#include <QString>
#include <QStringList>
#include <QVariant>

class CADODatabase;

namespace basedata {

// The live state nbhzt of a number that the front desk has checked in.
inline constexpr int kOccupiedNumberState = 1;

// The names (strbhname) of the numbers matching `condition` (SQL with `?`
// for `params`) that are in use, in key order; empty when none is. Called
// inside the delete's transaction: it holds the matching rows until that
// transaction ends, so none of them can be checked in before the delete.
QStringList NumbersInUse(CADODatabase& db, const QString& condition, const QVariantList& params);

// The name of counter value `counter` in a batch: the prefix followed by
// the counter zero-padded to `digits` (2, 3, otherwise 4) digits; a wider
// counter is written in full.
QString BatchNumberName(const QString& prefix, int digits, int counter);

} // namespace basedata
