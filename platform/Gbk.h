#pragma once
// GBK (code page 936) text: the byte form of every text the suite stores in
// fixed-size columns, prints on receipts or sends to devices and peers.

#include <platform/PlatformExport.h>

#include <QByteArray>
#include <QString>

namespace platform {

// The GBK bytes of a text; characters GBK cannot hold become '?'.
PLATFORM_CORE_EXPORT QByteArray ToGbk(const QString& text);

// The text of GBK bytes; an incomplete last character is dropped.
PLATFORM_CORE_EXPORT QString FromGbk(const QByteArray& bytes);

// Length of the text in GBK bytes.
PLATFORM_CORE_EXPORT int GbkLength(const QString& text);

// The longest start of the text whose GBK form has at most maxBytes bytes;
// a double-byte character that would straddle the limit is left out whole.
PLATFORM_CORE_EXPORT QString CutGbk(const QString& text, int maxBytes);

// The same on GBK bytes: at most maxBytes bytes, never half a character.
PLATFORM_CORE_EXPORT QByteArray CutGbkBytes(const QByteArray& bytes, int maxBytes);

} // namespace platform
