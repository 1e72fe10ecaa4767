#pragma once
// Login names as accounts are made, renamed and logged in by: one stored
// form and one comparison key, so no login can be made that reads like
// another one.

#include <Varnik/VarnikExport.h>

#include <QString>

namespace varnik {

// The form a new or renamed login is stored in: Unicode compatibility form
// (NFKC, so full-width letters become ASCII) without any control, format
// (zero-width), space, default-ignorable (Unicode's whole list, unassigned
// code points of its ranges included) or other invisible character, at
// either end or inside, and without the combining marks that have no
// letter ahead of them to sit on. Empty when nothing visible is left.
VARNIK_EXPORT QString NormalizedLogin(const QString& typed);

// What two logins are compared by: the normalised form without regard to
// case, with the dotted capital İ, the dotless ı and an i carrying a
// combining dot all read as i. Equal keys mean the logins look alike.
VARNIK_EXPORT QString LoginKey(const QString& login);

// How the suite's database always compared logins: without regard to case
// and to trailing blanks. Kept so accounts stored before normalisation
// still find themselves first.
VARNIK_EXPORT QString LegacyLoginKey(const QString& login);

} // namespace varnik
