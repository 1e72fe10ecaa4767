#include <Varnik/LoginName.h>

#include <QList>

namespace varnik {

namespace {

// Unicode's Default_Ignorable_Code_Point (DerivedCoreProperties), the whole
// list, unassigned code points of its ranges included: a renderer draws
// none of them, so none may tell two logins apart.
struct CodePointRange {
    char32_t first;
    char32_t last;
};

constexpr CodePointRange kDefaultIgnorable[] = {
    {0x00AD, 0x00AD},   // soft hyphen
    {0x034F, 0x034F},   // combining grapheme joiner
    {0x061C, 0x061C},   // Arabic letter mark
    {0x115F, 0x1160},   // Hangul choseong and jungseong fillers
    {0x17B4, 0x17B5},   // Khmer inherent vowels
    {0x180B, 0x180F},   // Mongolian free variation selectors and vowel separator
    {0x200B, 0x200F},   // zero-width space, joiners, direction marks
    {0x202A, 0x202E},   // direction embeddings and overrides
    {0x2060, 0x206F},   // word joiner, invisible operators, U+2065, isolates, deprecated formats
    {0x3164, 0x3164},   // Hangul filler
    {0xFE00, 0xFE0F},   // variation selectors
    {0xFEFF, 0xFEFF},   // zero-width no-break space
    {0xFFA0, 0xFFA0},   // halfwidth Hangul filler
    {0xFFF0, 0xFFF8},   // unassigned, ahead of the specials
    {0x16FE4, 0x16FE4}, // Khitan small script filler
    {0x1BCA0, 0x1BCA3}, // shorthand format controls
    {0x1D173, 0x1D17A}, // musical symbol beam and phrase controls
    {0xE0000, 0xE0FFF}, // tags, variation selectors 17 to 256, and the unassigned rest of the plane's start
};

bool IsDefaultIgnorable(char32_t c)
{
    for (const CodePointRange& range : kDefaultIgnorable) {
        if (c >= range.first && c <= range.last)
            return true;
    }
    return false;
}

// Characters that draw nothing although Unicode files them as letters or
// symbols and does not list them as ignorable: the braille blank, and the
// object replacement character, which Qt lays out as the place of an
// inline object and so shows as nothing in a text.
bool IsInvisibleFiller(char32_t c)
{
    return c == 0x2800 || c == 0xFFFC;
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
        return QChar::isSpace(c) || IsDefaultIgnorable(c) || IsInvisibleFiller(c);
    }
}

bool IsMark(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return false;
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
        // A mark with nothing visible ahead of it has no base to sit on.
        if (IsDropped(c) || (kept.isEmpty() && IsMark(c)))
            continue;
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
