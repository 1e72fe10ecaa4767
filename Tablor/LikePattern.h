#pragma once
// Typed search texts under LIKE match themselves: '%', '_' and the escape
// character '\' in them are escaped, and every statement that takes such a
// pattern names the escape character: "... like ? escape '\'" (in C++
// source "escape '\\'"). Both engines read that clause the same way.

#include <Tablor/TablorExport.h>

#include <QString>

namespace tablor {

// `text` escaped so that, inside a LIKE pattern, it matches only itself.
TABLOR_EXPORT QString LikeLiteral(const QString& text);
// A pattern for "begins with `text`".
TABLOR_EXPORT QString LikePrefix(const QString& text);
// A pattern for "holds `text` anywhere".
TABLOR_EXPORT QString LikeContains(const QString& text);

} // namespace tablor
