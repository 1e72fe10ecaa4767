#include <Varnik/LoginName.h>

#include <QList>

namespace varnik {

namespace {

// Characters that draw nothing although Unicode files them as letters or
// marks (fillers, variation selectors, the grapheme joiner).
bool IsInvisibleFiller(char32_t c)
{
    return c == 0x034F || c == 0x115F || c == 0x1160 || c == 0x17B4 || c == 0x17B5 || (c >= 0x180B && c <= 0x180F)
           || c == 0x2800 || c == 0x3164 || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFFA0
           || (c >= 0xE0100 && c <= 0xE01EF);
}

bool IsDropped(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return QChar::isSpace(c) || IsInvisibleFiller(c);
    }
}

void Append(QString& out, char32_t c)
{
    if (QChar::requiresSurrogates(c)) {
        out += QChar(QChar::highSurrogate(c));
        out += QChar(QChar::lowSurrogate(c));
    } else {
        out += QChar(static_cast<char16_t>(c));
    }
}

} // namespace

QString NormalizedLogin(const QString& typed)
{
    const QString compatible = typed.normalized(QString::NormalizationForm_KC);
    QString kept;
    kept.reserve(compatible.size());
    for (const char32_t c : compatible.toUcs4()) {
        if (!IsDropped(c))
            Append(kept, c);
    }
    // Dropping a character can bring two others together that compose.
    return kept.normalized(QString::NormalizationForm_KC);
}

QString LoginKey(const QString& login)
{
    const QString normal = NormalizedLogin(login);
    QString key;
    key.reserve(normal.size());
    for (char32_t c : normal.toUcs4()) {
        if (c == 0x0130 || c == 0x0131)
            c = U'i';
        // An i or j with a combining dot above reads as the plain letter.
        if (c == 0x0307 && !key.isEmpty()
            && (key.back() == QLatin1Char('i') || key.back() == QLatin1Char('I') || key.back() == QLatin1Char('j')
                || key.back() == QLatin1Char('J')))
            continue;
        Append(key, c);
    }
    return key.toCaseFolded().normalized(QString::NormalizationForm_KC);
}

QString LegacyLoginKey(const QString& login)
{
    qsizetype end = login.size();
    while (end > 0 && login[end - 1] == QLatin1Char(' '))
        --end;
    return login.left(end).toCaseFolded();
}

} // namespace varnik
