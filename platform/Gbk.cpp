#include <platform/Gbk.h>

#include <QStringDecoder>
#include <QStringEncoder>

namespace platform {

QByteArray ToGbk(const QString& text)
{
    QStringEncoder encoder("GBK");
    QByteArray bytes = encoder.encode(text);
    return bytes;
}

QString FromGbk(const QByteArray& bytes)
{
    QStringDecoder decoder("GBK");
    return decoder.decode(CutGbkBytes(bytes, static_cast<int>(bytes.size())));
}

namespace {

bool IsAscii(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

} // namespace

int GbkLength(const QString& text)
{
    // ASCII is one byte a character in GBK; no encoder needed.
    if (IsAscii(text))
        return static_cast<int>(text.size());
    return static_cast<int>(ToGbk(text).size());
}

QByteArray CutGbkBytes(const QByteArray& bytes, int maxBytes)
{
    if (maxBytes <= 0)
        return {};
    // Walk the characters: a lead byte (0x81-0xFE) starts a two-byte character.
    int position = 0;
    const int limit = static_cast<int>(bytes.size());
    while (position < limit) {
        const auto byte = static_cast<unsigned char>(bytes[position]);
        const int width = (byte >= 0x81 && byte <= 0xFE) ? 2 : 1;
        if (position + width > maxBytes || position + width > limit)
            break;
        position += width;
    }
    return bytes.left(position);
}

QString CutGbk(const QString& text, int maxBytes)
{
    if (GbkLength(text) <= maxBytes)
        return text;
    // Count each character's own width so the kept part stays as it was typed.
    QStringEncoder encoder("GBK");
    int used = 0;
    qsizetype position = 0;
    while (position < text.size()) {
        const qsizetype width = text[position].isHighSurrogate() && position + 1 < text.size() ? 2 : 1;
        const QByteArray encoded = encoder.encode(text.mid(position, width));
        const int bytes = static_cast<int>(encoded.size());
        if (used + bytes > maxBytes)
            break;
        used += bytes;
        position += width;
    }
    return text.left(position);
}

} // namespace platform
