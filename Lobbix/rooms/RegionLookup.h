#pragma once
// The region of an identity-card number: its first six digits looked up in
// the identity-card region table IDC.db of the program folder (table IDC,
// code BM, region DQ), read for each look-up as the program's own file
// and queried in memory.

#include <QString>

namespace region {

// True when `code` is six ASCII digits, the only codes the table holds.
bool IsRegionCode(const QString& code);

// The region text of `code`; empty when the code is no six-digit code, the
// table is missing or unreadable, or the code is not in it.
QString LookupRegion(const QString& programFolder, const QString& code);

} // namespace region
