/*
 * Plans and writes corrections to the character maps of a PDF, working on a read-only view of its
 * bytes. The cross-reference table leads to the font objects, these to their character maps, and a
 * map that changes becomes an edit. The writer then copies the untouched bytes around the edits
 * and builds a new table with shifted offsets. The same plan serves a finished file and a print
 * held in memory. Much of the planning passes views into the bytes, so a mapping must stay until
 * the save has returned.
 */
#include <platform/PdfTextLayer.h>
#include <platform/ProgramFiles.h>

#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHash>
#include <QPrinter>
#include <QRawFont>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Covers the main block and extension A. Compatibility ideographs such as U+F900 lie outside and
// so count as twins to be resolved.
bool IsUnifiedIdeograph(char16_t c)
{
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF);
}

// Needs two readable bytes at `p`; callers check the bounds. The casts to quint8 keep a high byte
// from being sign-extended: 0x91 0xD1 gives 0x91D1.
quint16 BigEndian16(const char* p)
{
    return quint16((quint8(p[0]) << 8) | quint8(p[1]));
}

// The PostScript name (name 6) in a font's naming table.
QString PostScriptName(const QRawFont& font)
{
    // Records of 12 bytes start at byte 6, and their text offsets count from the string storage,
    // whose place stands at byte 4. The first name 6 in an encoding read here wins.
    const QByteArray table = font.fontTable("name");
    if (table.size() < 6)
        return {};
    const int count = BigEndian16(table.constData() + 2);
    const int strings = BigEndian16(table.constData() + 4);
    for (int i = 0; i < count; ++i) {
        const int record = 6 + i * 12;
        if (record + 12 > table.size())
            break;
        const char* r = table.constData() + record;
        const int platformId = BigEndian16(r);
        const int nameId = BigEndian16(r + 6);
        const int length = BigEndian16(r + 8);
        const int offset = strings + BigEndian16(r + 10);
        // Length and offset come from the font itself, so they are tested before the text is
        // touched.
        if (nameId != 6 || offset + length > table.size())
            continue;
        const char* text = table.constData() + offset;
        // These platforms store two bytes a unit, platform 1 a single byte. An odd last byte is
        // dropped.
        if (platformId == 3 || platformId == 0) {
            QString name;
            for (int k = 0; k + 1 < length; k += 2)
                name.append(QChar(char16_t(BigEndian16(text + k))));
            return name;
        }
        if (platformId == 1)
            return QString::fromLatin1(text, length);
    }
    return {};
}

// Makes family names and PostScript names comparable: "Noto Sans CJK SC" and "NotoSansCJKsc" both
// become "notosanscjksc".
QString Comparable(const QString& name)
{
    QString out;
    for (QChar c : name)
        if (c.isLetterOrNumber())
            out.append(c.toLower());
    return out;
}

// Which ideograph a twin code point of one font stands for, and which
// control characters draw as its space.
class FontTwins {
public:
    // Builds the way back from glyph to ideograph by asking the font for the glyph of 27,584 code
    // points. That is costly, so keep the object once built, as TwinsOf does.
    explicit FontTwins(const QRawFont& font)
        : m_font(font)
    {
        // Unified ideographs before extension A: the lowest of each glyph.
        for (const auto& [first, last] : {std::pair<char16_t, char16_t>{0x4E00, 0x9FFF}, {0x3400, 0x4DBF}}) {
            QString block;
            block.reserve(last - first + 1);
            for (char16_t c = first; c <= last; ++c)
                block.append(QChar(c));
            // Each code point here is one UTF-16 unit, so the glyph at i belongs to first + i.
            const QList<quint32> glyphs = m_font.glyphIndexesForString(block);
            // Glyph 0 means the font lacks the character. The first entry for a glyph stands, so
            // the main block wins over extension A where both share one.
            for (qsizetype i = 0; i < glyphs.size(); ++i)
                if (glyphs[i] != 0 && !m_ideographs.contains(glyphs[i]))
                    m_ideographs.insert(glyphs[i], char16_t(first + i));
        }
        m_space = Glyph(u' ');
    }

    // The character a reader should see where the font's lowest code point
    // for a glyph is `c`.
    char16_t Resolve(char16_t c) const
    {
        // An ideograph is kept even when a lower ideograph draws the same glyph; one is never
        // turned into another.
        if (IsUnifiedIdeograph(c))
            return c;
        const quint32 glyph = Glyph(c);
        if (glyph == 0)
            return c;
        // A control character is not looked up among the ideographs: it becomes a space or stays.
        if (c < 0x20)
            return glyph == m_space ? u' ' : c;
        // Where U+2FA6 draws the glyph recorded for U+91D1, the result is U+91D1. A Latin letter's
        // glyph is normally not in the table, and the letter comes back.
        return m_ideographs.value(glyph, c);
    }

private:
    quint32 Glyph(char16_t c) const
    {
        const QList<quint32> glyphs = m_font.glyphIndexesForString(QString(QChar(c)));
        return glyphs.isEmpty() ? 0 : glyphs.front();
    }

    QRawFont m_font;
    // Glyph index to ideograph, filled in the constructor and only read afterwards.
    QHash<quint32, char16_t> m_ideographs;
    // Stays 0 when the font has no space. Resolve has already returned for glyph 0, so nothing
    // then matches it.
    quint32 m_space = 0;
};

// Without the font: a twin whose compatibility mapping is one ideograph.
char16_t ResolveWithoutFont(char16_t c)
{
    if (IsUnifiedIdeograph(c) || c < 0x80)
        return c;
    const QString mapped = QString(QChar(c)).normalized(QString::NormalizationForm_KC);
    // U+2FA6 gives U+91D1. The ligature U+FB01 becomes two letters and the full-width U+FF21 a
    // Latin A, so both are kept. Control characters stay too, as it takes the font to tell which
    // of them draw as a space.
    return mapped.size() == 1 && IsUnifiedIdeograph(mapped[0].unicode()) ? mapped[0].unicode() : c;
}

// The installed font a PDF names by its PostScript name (a subset's tag
// "ABCDEF+" taken away); null when none is installed.
std::shared_ptr<const FontTwins> TwinsOf(const QString& baseFont)
{
    // The lock is held through the whole search, so threads asking for the same font build it
    // once. A null result is stored as well: a font not found is not looked for again while the
    // program runs, even if it is installed meanwhile.
    static std::mutex mutex;
    static std::map<QString, std::shared_ptr<const FontTwins>> known;
    // "ABCDEF+NotoSansCJKsc-Regular" gives "NotoSansCJKsc-Regular", and the part before the first
    // hyphen is taken as the family.
    const QString name = baseFont.contains(QLatin1Char('+')) ? baseFont.section(QLatin1Char('+'), 1) : baseFont;
    std::lock_guard lock(mutex);
    if (auto it = known.find(name); it != known.end())
        return it->second;
    std::shared_ptr<const FontTwins> twins;
    const QString family = Comparable(name.section(QLatin1Char('-'), 0, 0));
    const QString wanted = Comparable(name);
    for (const QString& candidate : QFontDatabase::families()) {
        // The family name narrows the search; the PostScript name of a style decides.
        if (twins || Comparable(candidate) != family)
            continue;
        for (const QString& style : QFontDatabase::styles(candidate)) {
            // The size has no bearing, as just the naming table and the glyph indexes are used.
            const QRawFont raw = QRawFont::fromFont(QFontDatabase::font(candidate, style, 12));
            if (raw.isValid() && Comparable(PostScriptName(raw)) == wanted) {
                twins = std::make_shared<FontTwins>(raw);
                break;
            }
        }
    }
    known.emplace(name, twins);
    return twins;
}

// ---- reading the file as Qt lays it out ------------------------------------------

QByteArrayView Slice(QByteArrayView data, qsizetype from, qsizetype to)
{
    // `to` is clamped against the `from` already clamped, so a reversed or outlying range gives an
    // empty view and `sliced` gets valid arguments.
    from = std::clamp<qsizetype>(from, 0, data.size());
    to = std::clamp<qsizetype>(to, from, data.size());
    return data.sliced(from, to - from);
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

// The integer after `key` (followed by a delimiter) in `dict`.
std::optional<qint64> IntegerAfter(QByteArrayView dict, QByteArrayView key, qsizetype* end = nullptr)
{
    // A key that runs on into a longer name is stepped over: "/Length" in "/Length1 40 /Length
    // 120" gives 120. The first whole match decides, and without digits after it there is no
    // further search. `end` is set on success alone, to the place after the last digit.
    qsizetype at = 0;
    while ((at = dict.indexOf(key, at)) >= 0) {
        qsizetype p = at + key.size();
        if (p < dict.size() && !IsSpace(dict[p])) {
            at = p;
            continue;
        }
        while (p < dict.size() && IsSpace(dict[p]))
            ++p;
        const qsizetype digits = p;
        qint64 value = 0;
        while (p < dict.size() && dict[p] >= '0' && dict[p] <= '9')
            value = value * 10 + (dict[p++] - '0');
        if (p == digits)
            return std::nullopt;
        if (end)
            *end = p;
        return value;
    }
    return std::nullopt;
}

// `offset` is a byte position for an entry in use; a free entry holds the number of the next free
// object there.
struct XrefEntry {
    qint64 offset = 0;
    int generation = 0;
    bool inUse = false;
};

struct Xref {
    qsizetype position = 0; // of "xref"
    // First object number and entries of each section, free ones included, so that the table can
    // be written back in the same shape.
    std::vector<std::pair<int, std::vector<XrefEntry>>> sections;
    QByteArray trailer; // from "trailer" up to "startxref"
};

std::optional<Xref> ReadXref(QByteArrayView data)
{
    // Searched from the end, since the last `startxref` names the table in force.
    const qsizetype start = data.lastIndexOf(QByteArrayView("startxref"));
    if (start < 0)
        return std::nullopt;
    const auto position = IntegerAfter(data.sliced(start), "startxref");
    // The table must lie before the word that points to it, or the slice below would have a
    // negative length.
    if (!position || *position <= 0 || *position >= start)
        return std::nullopt;
    Xref xref;
    xref.position = qsizetype(*position);
    QByteArrayView rest = data.sliced(xref.position, start - xref.position);
    // A file with a cross-reference stream has an object at this place and is turned away.
    if (!rest.startsWith("xref"))
        return std::nullopt;
    qsizetype p = 4;
    auto skipSpace = [&] {
        while (p < rest.size() && IsSpace(rest[p]))
            ++p;
    };
    auto number = [&]() -> std::optional<qint64> {
        skipSpace();
        const qsizetype from = p;
        qint64 value = 0;
        while (p < rest.size() && rest[p] >= '0' && rest[p] <= '9')
            value = value * 10 + (rest[p++] - '0');
        return p == from ? std::nullopt : std::optional<qint64>(value);
    };
    // A round reads one section: "0 3" and three entries cover objects 0 to 2. A round that does
    // not return has used up at least two numbers, so the loop ends with the text.
    for (;;) {
        skipSpace();
        if (rest.sliced(p).startsWith("trailer")) {
            xref.trailer = rest.sliced(p).toByteArray();
            // A file updated after it was written is not one Qt wrote whole.
            if (xref.trailer.contains("/Prev"))
                return std::nullopt;
            return xref;
        }
        const auto first = number();
        const auto count = number();
        if (!first || !count || *count > 10'000'000)
            return std::nullopt;
        std::vector<XrefEntry> entries;
        for (qint64 i = 0; i < *count; ++i) {
            const auto offset = number();
            const auto generation = number();
            skipSpace();
            if (!offset || !generation || p >= rest.size() || (rest[p] != 'n' && rest[p] != 'f'))
                return std::nullopt;
            entries.push_back({*offset, int(*generation), rest[p] == 'n'});
            ++p;
        }
        xref.sections.emplace_back(int(*first), std::move(entries));
    }
}

// One object as Qt writes it: "N 0 obj", its dictionary and, for a stream,
// its data of a direct length.
struct PdfObject {
    qsizetype start = 0;
    QByteArrayView dict;
    qsizetype streamFrom = -1; // the first byte of the data
    qsizetype streamTo = -1;   // one past the last
};

// Works by keyword search, without parsing strings or nesting. `dict` is a view into `data`, and
// the positions count from the start of `data`, so they can serve as the bounds of an edit.
std::optional<PdfObject> ReadObject(QByteArrayView data, qint64 offset)
{
    if (offset <= 0 || offset >= data.size())
        return std::nullopt;
    PdfObject object;
    object.start = qsizetype(offset);
    const QByteArrayView from = data.sliced(object.start);
    const qsizetype objKeyword = from.indexOf(QByteArrayView("obj"));
    // A header is short; `obj` farther in means that the offset does not point at an object.
    if (objKeyword < 0 || objKeyword > 32)
        return std::nullopt;
    const qsizetype end = from.indexOf(QByteArrayView("endobj"));
    const qsizetype stream = from.indexOf(QByteArrayView("stream"));
    if (end < 0)
        return std::nullopt;
    // A `stream` after this `endobj` belongs to a later object.
    if (stream < 0 || stream > end) {
        object.dict = Slice(from, objKeyword + 3, end);
        return object;
    }
    object.dict = Slice(from, objKeyword + 3, stream);
    // Steps over the six letters of `stream` and the line end after them, which is not data.
    qsizetype data0 = stream + 6;
    if (data0 < from.size() && from[data0] == '\r')
        ++data0;
    if (data0 < from.size() && from[data0] == '\n')
        ++data0;
    const auto length = IntegerAfter(object.dict, "/Length");
    qsizetype lengthEnd = 0;
    // Asked again for the place where the number ends, to see what follows it.
    IntegerAfter(object.dict, "/Length", &lengthEnd);
    // An indirect length ("/Length 9 0 R") is not read here.
    if (!length || QByteArrayView(object.dict.sliced(lengthEnd)).trimmed().startsWith("0 R")
        || data0 + *length > from.size())
        return std::nullopt;
    object.streamFrom = object.start + data0;
    object.streamTo = object.streamFrom + qsizetype(*length);
    return object;
}

// "/BaseFont /ABCDEF+Song-Regular" gives "ABCDEF+Song-Regular". The result is empty when the key
// is missing or its value is not a name; `#` escapes stay as written.
QByteArrayView NameAfter(QByteArrayView dict, QByteArrayView key)
{
    const qsizetype at = dict.indexOf(key);
    if (at < 0)
        return {};
    qsizetype p = at + key.size();
    while (p < dict.size() && IsSpace(dict[p]))
        ++p;
    if (p >= dict.size() || dict[p] != '/')
        return {};
    const qsizetype from = ++p;
    while (p < dict.size() && !IsSpace(dict[p]) && dict[p] != '/' && dict[p] != '>' && dict[p] != '[')
        ++p;
    return dict.sliced(from, p - from);
}

// ---- the character map ----------------------------------------------------------

struct CMapToken {
    QByteArrayView text;
    // Where the token starts in the map, so that the text around the sections can be cut out
    // unchanged.
    qsizetype position = 0;
};

std::vector<CMapToken> Tokens(QByteArrayView cmap)
{
    std::vector<CMapToken> tokens;
    qsizetype p = 0;
    while (p < cmap.size()) {
        if (IsSpace(cmap[p])) {
            ++p;
            continue;
        }
        const qsizetype from = p;
        // A hex string runs through its `>`, so "<0041><0042>" gives two tokens without a space
        // between them. When the `>` is missing, `p` ends one past the end, which the min below
        // takes back.
        if (cmap[p] == '<' && p + 1 < cmap.size() && cmap[p + 1] != '<') {
            while (p < cmap.size() && cmap[p] != '>')
                ++p;
            ++p;
        } else if (cmap[p] == '[' || cmap[p] == ']') {
            ++p;
        } else {
            // A word also ends before a `<`, except one it starts with.
            while (p < cmap.size() && !IsSpace(cmap[p]) && cmap[p] != '[' && cmap[p] != ']'
                   && !(cmap[p] == '<' && p > from))
                ++p;
        }
        tokens.push_back({cmap.sliced(from, std::min(p, cmap.size()) - from), from});
    }
    return tokens;
}

std::optional<quint32> HexCode(QByteArrayView token)
{
    // Ten characters are two brackets and eight digits, the most a quint32 holds.
    if (token.size() < 3 || token.front() != '<' || token.back() != '>' || token.size() > 10)
        return std::nullopt;
    bool ok = false;
    const quint32 value = token.sliced(1, token.size() - 2).toByteArray().toUInt(&ok, 16);
    return ok ? std::optional<quint32>(value) : std::nullopt;
}

std::optional<QString> HexText(QByteArrayView token)
{
    if (token.size() < 2 || token.front() != '<' || token.back() != '>')
        return std::nullopt;
    // Four digits make one UTF-16 unit: "<D83DDE00>" gives a surrogate pair, "<>" an empty text,
    // and "<41>" is refused.
    const QByteArray hex = token.sliced(1, token.size() - 2).toByteArray();
    if (hex.size() % 4 != 0)
        return std::nullopt;
    QString text;
    for (qsizetype i = 0; i < hex.size(); i += 4) {
        bool ok = false;
        const uint unit = hex.mid(i, 4).toUInt(&ok, 16);
        if (!ok)
            return std::nullopt;
        text.append(QChar(char16_t(unit)));
    }
    return text;
}

// The inverse of HexText; without the padding, U+0041 would come out as two digits and could not
// be read back.
QByteArray Hex(const QString& text)
{
    QByteArray out = "<";
    for (QChar c : text)
        out += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
    return out + '>';
}

// The character map with each twin read as its ideograph; empty when
// nothing changes or the map is not one this reads.
QByteArray FixedCMap(QByteArrayView cmap, const FontTwins* twins)
{
    // All sections are gathered into one mapping, changed there and written back as single
    // entries. They replace everything from the first section's count to the end of the last
    // section. One unreadable entry gives up the whole map, since a partial mapping would lose
    // text.
    const std::vector<CMapToken> tokens = Tokens(cmap);
    std::map<quint32, QString> mapping;
    qsizetype firstSection = -1, afterLast = -1;
    int codeDigits = 4;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const QByteArrayView word = tokens[i].text;
        if (word != "beginbfchar" && word != "beginbfrange")
            continue;
        if (i == 0)
            return {};
        // The count stands just before the word and must go with it, as the new sections bring
        // their own.
        if (firstSection < 0)
            firstSection = tokens[i - 1].position;
        const bool range = word == "beginbfrange";
        size_t k = i + 1;
        for (;; ) {
            if (k >= tokens.size())
                return {};
            if (tokens[k].text == (range ? "endbfrange" : "endbfchar")) {
                afterLast = tokens[k].position + tokens[k].text.size();
                break;
            }
            const auto low = HexCode(tokens[k].text);
            if (!low)
                return {};
            // Codes are written back at the greatest width read, and with at least four digits:
            // 0x2F becomes "<002F>".
            codeDigits = std::max<int>(codeDigits, int(tokens[k].text.size() - 2));
            if (!range) {
                const auto text = k + 1 < tokens.size() ? HexText(tokens[k + 1].text) : std::nullopt;
                if (!text)
                    return {};
                mapping[*low] = *text;
                k += 2;
                continue;
            }
            const auto high = k + 1 < tokens.size() ? HexCode(tokens[k + 1].text) : std::nullopt;
            // Keeps one range to 65,536 codes at most and makes sure that a third token is there
            // to read.
            if (!high || *high < *low || *high - *low > 0xFFFF || k + 2 >= tokens.size())
                return {};
            // A bracketed range lists its texts: "<0010> <0011> [<4E00> <2FA6>]" maps 0x10 to
            // U+4E00 and 0x11 to U+2FA6.
            if (tokens[k + 2].text == "[") {
                size_t m = k + 3;
                for (quint32 code = *low; m < tokens.size() && tokens[m].text != "]"; ++m, ++code) {
                    const auto text = HexText(tokens[m].text);
                    if (!text)
                        return {};
                    mapping[code] = *text;
                }
                k = m + 1;
            } else {
                const auto text = HexText(tokens[k + 2].text);
                if (!text || text->isEmpty())
                    return {};
                // Consecutive codes stand for consecutive characters: the last unit counts on.
                for (quint32 code = *low; code <= *high; ++code) {
                    // "<0010> <0012> <2F00>" gives U+2F00, U+2F01 and U+2F02. Their ideographs are
                    // U+4E00, U+4E28 and U+4E36, no longer consecutive, so the range could not be
                    // kept as a range.
                    QString mapped = *text;
                    mapped.back() = QChar(char16_t(mapped.back().unicode() + (code - *low)));
                    mapping[code] = mapped;
                }
                k += 3;
            }
        }
    }
    if (firstSection < 0)
        return {};
    bool changed = false;
    for (auto& [code, text] : mapping) {
        // Ligatures and surrogate pairs have more than one unit and stay as they are.
        if (text.size() != 1)
            continue;
        const char16_t c = text[0].unicode();
        const char16_t resolved = twins ? twins->Resolve(c) : ResolveWithoutFont(c);
        if (resolved != c) {
            text[0] = QChar(resolved);
            changed = true;
        }
    }
    // An empty result tells the caller to make no edit, so the map keeps its bytes.
    if (!changed)
        return {};
    QByteArray out = cmap.sliced(0, firstSection).toByteArray();
    // At most a hundred entries to a section.
    auto it = mapping.begin();
    // The map yields its codes in ascending order; 250 entries become sections of 100, 100 and 50.
    while (it != mapping.end()) {
        QByteArray section;
        int entries = 0;
        for (; it != mapping.end() && entries < 100; ++it, ++entries)
            section += '<' + QByteArray::number(it->first, 16).rightJustified(codeDigits, '0').toUpper() + "> "
                       + Hex(it->second) + '\n';
        out += QByteArray::number(entries) + " beginbfchar\n" + section + "endbfchar\n";
    }
    out += cmap.sliced(afterLast).toByteArray();
    return out;
}

// The bytes from `from` up to, not including, `to` give way to `replacement`, which may be longer
// or shorter. Both positions count in the data as read.
struct Edit {
    qsizetype from = 0;
    qsizetype to = 0;
    QByteArray replacement;
};

// What putting a PDF's text layer right changes: the character maps
// replaced, in file order, and the table of objects that follows them.
struct TextLayerFix {
    Xref xref;
    std::vector<Edit> edits;
};

// The fix `data` needs; nullopt when it needs none or is not laid out as
// Qt writes PDFs.
std::optional<TextLayerFix> PlanTextLayerFix(QByteArrayView data)
{
    std::optional<Xref> xref = ReadXref(data);
    if (!xref)
        return std::nullopt;
    std::map<int, qint64> offsets;
    for (const auto& [first, entries] : xref->sections)
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].inUse)
                offsets[first + int(i)] = entries[i].offset;

    std::vector<Edit> edits;
    std::map<int, bool> done; // character maps shared by fonts are fixed once
    for (const auto& [number, offset] : offsets) {
        const auto font = ReadObject(data, offset);
        // A font is known by its /ToUnicode entry in an object without a stream.
        if (!font || font->streamFrom >= 0 || !font->dict.contains(QByteArrayView("/ToUnicode")))
            continue;
        const auto mapNumber = IntegerAfter(font->dict, "/ToUnicode");
        if (!mapNumber || done.count(int(*mapNumber)) || !offsets.count(int(*mapNumber)))
            continue;
        // Marked before the map is read, so one that is unreadable or needs no change is not tried
        // again for another font. Where fonts share a map, the one with the lowest object number
        // decides the twins.
        done[int(*mapNumber)] = true;
        const auto cmap = ReadObject(data, offsets[int(*mapNumber)]);
        // With a /Filter the bytes are encoded and cannot be read as the map's text.
        if (!cmap || cmap->streamFrom < 0 || cmap->dict.contains(QByteArrayView("/Filter")))
            continue;
        const QString baseFont = QString::fromLatin1(NameAfter(font->dict, "/BaseFont"));
        const std::shared_ptr<const FontTwins> twins = TwinsOf(baseFont);
        const QByteArray fixed = FixedCMap(Slice(data, cmap->streamFrom, cmap->streamTo), twins.get());
        if (fixed.isEmpty())
            continue;
        // The edit runs from the object's number to its last data byte. The dictionary is
        // therefore written anew with the new length, while `endstream` and `endobj` are copied
        // from the data.
        const QByteArray header = QByteArray::number(*mapNumber) + " 0 obj\n<< /Length "
                                  + QByteArray::number(fixed.size()) + " >>\nstream\n";
        edits.push_back({cmap->start, cmap->streamTo, header + fixed});
    }
    if (edits.empty())
        return std::nullopt;
    // Edits were gathered in the order of the fonts, but the writer goes through the data once,
    // forwards.
    std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.from < b.from; });
    // Overlapping edits would give the writer a negative length to copy, so the whole plan is
    // dropped.
    for (size_t i = 1; i < edits.size(); ++i)
        if (edits[i].from < edits[i - 1].to || edits[i].to > xref->position)
            return std::nullopt;
    return TextLayerFix{std::move(*xref), std::move(edits)};
}

// Writes `data` with `fix` made to `out`.
bool WriteFixedPdf(QByteArrayView data, const TextLayerFix& fix, QIODevice& out)
{
    const std::vector<Edit>& edits = fix.edits;
    const Xref& xref = fix.xref;
    // Adds up the growth of the edits that end at or before `offset`. If bytes 100 to 200 give way
    // to 130 bytes, an object at 250 moves to 280, while the replaced object itself stays at 100.
    auto moved = [&edits](qint64 offset) {
        qint64 shift = 0;
        for (const Edit& edit : edits)
            if (edit.to <= offset)
                shift += edit.replacement.size() - (edit.to - edit.from);
        return offset + shift;
    };
    const auto put = [&out](const char* bytes, qint64 size) { return out.write(bytes, size) == size; };
    bool ok = true;
    qsizetype at = 0;
    // Copies the gap before an edit, then its replacement. After a failed write `ok` stops further
    // ones.
    for (const Edit& edit : edits) {
        ok = ok && put(data.data() + at, edit.from - at) && put(edit.replacement.constData(), edit.replacement.size());
        at = edit.to;
    }
    ok = ok && put(data.data() + at, xref.position - at);
    const qint64 xrefPosition = moved(xref.position);
    QByteArray table = "xref\n";
    for (const auto& [first, entries] : xref.sections) {
        table += QByteArray::number(first) + ' ' + QByteArray::number(qsizetype(entries.size())) + '\n';
        // A row must be exactly 20 bytes, as readers find entries by counting: 10 digits, a space,
        // 5 digits and 4 closing characters. The number in a free entry is not a position and is
        // not moved.
        for (const XrefEntry& entry : entries)
            table += QByteArray::number(entry.inUse ? moved(entry.offset) : entry.offset).rightJustified(10, '0') + ' '
                     + QByteArray::number(entry.generation).rightJustified(5, '0') + (entry.inUse ? " n \n" : " f \n");
    }
    // Object numbers have not changed, so the trailer's references still hold.
    table += xref.trailer;
    table += "startxref\n" + QByteArray::number(xrefPosition) + "\n%%EOF\n";
    return ok && put(table.constData(), table.size());
}

} // namespace

bool MakePdfTextSearchable(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // An empty file cannot be mapped and has no text to put right, so it counts as done.
    const qint64 size = file.size();
    if (size <= 0)
        return true;
    uchar* mapped = file.map(0, size);
    if (!mapped)
        return false;
    const QByteArrayView data(reinterpret_cast<const char*>(mapped), qsizetype(size));
    const std::optional<TextLayerFix> fix = PlanTextLayerFix(data);
    // Replaced as every file of the programs is: never through a link or
    // into a file another user put there.
    const bool written = !fix
        || SaveFileAtomically(
            path, [&](QFile& out) { return WriteFixedPdf(data, *fix, out); }, PermissionsToKeep(path));
    // The writer copies from the mapping, so it goes only after the save has returned.
    file.unmap(mapped);
    return written;
}

PdfFileOutput::PdfFileOutput(QPrinter& printer)
    : m_printer(printer)
{
    // An empty m_target marks that there is nothing to do, and Usable and Finish then both give
    // true. The target is set before the checks below, so a refusal leaves a target without a
    // memory file, which Usable reports as false.
    if (printer.outputFormat() != QPrinter::PdfFormat || printer.outputFileName().isEmpty())
        return;
    m_target = printer.outputFileName();
    if (!MayWriteFile(m_target))
        return;
    // The printer opens the file by name; this name is the memory file's own.
    m_memory = ::memfd_create("print", MFD_CLOEXEC);
    const QString own = QStringLiteral("/proc/self/fd/%1").arg(m_memory);
    // The name works just where /proc can be reached, so it is tried before the printer is given
    // it.
    if (m_memory >= 0 && ::access(QFile::encodeName(own).constData(), W_OK) != 0)
        ::close(std::exchange(m_memory, -1));
    if (m_memory < 0)
        return;
    printer.setOutputFileName(own);
}

// Does nothing after Finish. Before it, the pages are dropped and the printer gets its file name
// back, so the printer must outlive this object.
PdfFileOutput::~PdfFileOutput()
{
    Release();
}

bool PdfFileOutput::Usable() const
{
    return m_target.isEmpty() || m_memory >= 0;
}

// May be called repeatedly: the descriptor is set to -1 as it is closed, and later calls return at
// once.
void PdfFileOutput::Release()
{
    if (m_memory < 0)
        return;
    ::close(std::exchange(m_memory, -1));
    m_printer.setOutputFileName(m_target);
}

bool PdfFileOutput::Finish()
{
    // True for a printer without a PDF file; false when the file was refused, and also on a second
    // call, since the first has released the memory file.
    if (m_memory < 0)
        return m_target.isEmpty();
    const int memory = m_memory;
    struct stat st {};
    if (::fstat(memory, &st) != 0) {
        Release();
        return false;
    }
    // Nothing came: the pages went elsewhere (a preview paints through the
    // printer without its file), and the file chosen stays as it is.
    if (st.st_size == 0) {
        Release();
        return true;
    }
    // Mapping reads from the first byte wherever the printer's writing stopped.
    void* mapped = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, memory, 0);
    if (mapped == MAP_FAILED) {
        Release();
        return false;
    }
    const QByteArrayView data(static_cast<const char*>(mapped), qsizetype(st.st_size));
    const std::optional<TextLayerFix> fix = PlanTextLayerFix(data);
    // Saved even when there is no fix, unlike in MakePdfTextSearchable: the pages exist in memory
    // alone until now.
    const bool written = SaveFileAtomically(
        m_target,
        [&](QFile& out) {
            if (fix)
                return WriteFixedPdf(data, *fix, out);
            return out.write(data.data(), data.size()) == data.size();
        },
        PermissionsToKeep(m_target));
    ::munmap(mapped, size_t(st.st_size));
    // Every return after the memory file was found open passes through Release, so the printer
    // does not keep a name whose descriptor is closed.
    Release();
    return written;
}

// Reads the file back by its name, so the printer must have written all of it by now.
void FinishPdfOutput(const QPrinter& printer)
{
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
        MakePdfTextSearchable(printer.outputFileName());
}

} // namespace platform
