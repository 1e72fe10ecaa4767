/*
 * The text is escaped before the wildcards are added, so only the added '%' signs match freely: as
 * a prefix, "5%" becomes "5\%%".
 */
#include <Tablor/LikePattern.h>

namespace tablor {

QString LikeLiteral(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'\\' || c == u'%' || c == u'_')
            escaped += u'\\';
        escaped += c;
    }
    return escaped;
}

QString LikePrefix(const QString& text)
{
    return LikeLiteral(text) + u'%';
}

QString LikeContains(const QString& text)
{
    return u'%' + LikeLiteral(text) + u'%';
}

} // namespace tablor
