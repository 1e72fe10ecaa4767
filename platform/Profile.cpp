#include <platform/Profile.h>
#include <platform/Gbk.h>
#include <platform/ProgramFiles.h>

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>

#include <map>
#include <memory>
#include <mutex>

namespace {

std::mutex g_profileMutex;

std::optional<QString> SectionOf(const QString& line);
std::optional<QString> KeyOf(const QString& line);
QString ValueOf(const QString& line);

// A settings file read and decoded, with its values looked up by name: a
// start reads some hundred keys, and a large file (a long venue name or
// comment) must not be read and decoded once per key.
struct ParsedProfile {
    QStringList lines;
    // By case-folded section and key name: the value of the key's first
    // line in the sections of that name.
    QHash<QString, QHash<QString, QString>> values;
    // By case-folded section name: its keys' names in file order.
    QHash<QString, QStringList> keys;
};

ParsedProfile Parse(QByteArray bytes)
{
    ParsedProfile parsed;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = platform::FromGbk(bytes);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    parsed.lines = text.split(QLatin1Char('\n'));
    if (!parsed.lines.isEmpty() && parsed.lines.last().isEmpty())
        parsed.lines.removeLast();
    std::optional<QString> section;
    for (const QString& line : std::as_const(parsed.lines)) {
        if (auto name = SectionOf(line)) {
            section = name->toCaseFolded();
            continue;
        }
        if (!section)
            continue;
        if (auto name = KeyOf(line)) {
            QHash<QString, QString>& values = parsed.values[*section];
            const QString key = name->toCaseFolded();
            if (!values.contains(key))
                values.insert(key, ValueOf(line));
            parsed.keys[*section].append(*name);
        }
    }
    return parsed;
}

struct CachedProfile {
    platform::FileVersion version;
    std::shared_ptr<const ParsedProfile> parsed;
};

// The files read so far, by path; each read again only when it changed
// (another file, size or time). Under g_profileMutex.
std::map<QString, CachedProfile> g_profiles;
// A process reads a few settings files; past this the cache starts over.
constexpr size_t kCachedProfiles = 16;

// The parsed file; an empty one when it is missing, unreadable or refused
// (not the program's own regular file, one others may write, or larger
// than a settings file can sanely be).
std::shared_ptr<const ParsedProfile> Load(const QString& path, bool* exists = nullptr, bool* refused = nullptr)
{
    static const auto kNothing = std::make_shared<const ParsedProfile>();
    const auto cached = g_profiles.find(path);
    const platform::ProgramFileRead read = platform::ReadProgramFileIfChanged(
        path, platform::kSettingsFileLimit,
        cached != g_profiles.end() ? std::optional(cached->second.version) : std::nullopt,
        platform::ProgramFileKind::Settings);
    if (exists)
        *exists = read.state == platform::FileState::Usable;
    if (refused)
        *refused = read.state == platform::FileState::Refused;
    if (read.state != platform::FileState::Usable) {
        if (cached != g_profiles.end())
            g_profiles.erase(cached);
        return kNothing;
    }
    if (!read.bytes)
        return cached->second.parsed; // unchanged
    auto parsed = std::make_shared<const ParsedProfile>(Parse(*read.bytes));
    // A file changed just now may change again unseen: read again then.
    if (!read.settled) {
        if (cached != g_profiles.end())
            g_profiles.erase(cached);
        return parsed;
    }
    if (g_profiles.size() >= kCachedProfiles)
        g_profiles.clear();
    g_profiles[path] = {read.version, parsed};
    return parsed;
}

// The file's lines, as Load reads them.
QStringList ReadLines(const QString& path, bool* exists = nullptr, bool* refused = nullptr)
{
    return Load(path, exists, refused)->lines;
}

// The section name when the line is a section header.
std::optional<QString> SectionOf(const QString& line)
{
    const QString trimmed = line.trimmed();
    if (!trimmed.startsWith(QLatin1Char('[')))
        return std::nullopt;
    const int close = trimmed.indexOf(QLatin1Char(']'));
    if (close < 0)
        return std::nullopt;
    return trimmed.mid(1, close - 1).trimmed();
}

// The key when the line is a key line.
std::optional<QString> KeyOf(const QString& line)
{
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';')))
        return std::nullopt;
    const int equals = trimmed.indexOf(QLatin1Char('='));
    if (equals < 0)
        return std::nullopt;
    return trimmed.left(equals).trimmed();
}

QString ValueOf(const QString& line)
{
    QString value = line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed();
    if (value.size() >= 2 && ((value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
                              || (value.startsWith(QLatin1Char('\'')) && value.endsWith(QLatin1Char('\'')))))
        value = value.mid(1, value.size() - 2);
    return value;
}

bool SameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

std::optional<QString> FindValue(const ParsedProfile& parsed, const QString& section, const QString& key)
{
    const auto values = parsed.values.constFind(section.toCaseFolded());
    if (values == parsed.values.constEnd())
        return std::nullopt;
    const auto value = values->constFind(key.toCaseFolded());
    if (value == values->constEnd())
        return std::nullopt;
    return *value;
}

bool HoldsLineBreakOrNul(const QString& text)
{
    for (const QChar c : text)
        if (c == u'\n' || c == u'\r' || c == u'\0')
            return true;
    return false;
}

// Whether section/key/value are written as one key line of one section.
bool FitsOneLine(const QString& section, const QString& key, const std::optional<QString>& value)
{
    if (HoldsLineBreakOrNul(section) || HoldsLineBreakOrNul(key) || (value && HoldsLineBreakOrNul(*value)))
        return false;
    const QString trimmedKey = key.trimmed();
    const QString trimmedSection = section.trimmed();
    return !trimmedKey.isEmpty() && !trimmedSection.isEmpty() && !key.contains(QLatin1Char('='))
        && !trimmedKey.startsWith(QLatin1Char('[')) && !trimmedKey.startsWith(QLatin1Char(';'))
        && !section.contains(QLatin1Char(']'));
}

bool WriteLines(const QString& path, const QStringList& lines, ProfileAccess access)
{
    QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const QFileInfo info(path);
    if (access == ProfileAccess::Keep)
        permissions = info.exists() ? QFile::permissions(path)
                                    : permissions | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    QByteArray bytes;
    for (const QString& line : lines) {
        bytes += line.toUtf8();
        bytes += '\n';
    }
    // The next read finds the new file by its version; forgotten here all
    // the same, so nothing read before the write is ever given after it.
    g_profiles.erase(path);
    return platform::SaveFileAtomically(path, bytes, permissions);
}

} // namespace

QString GetPrivateProfileString(const QString& section, const QString& key, const QString& defaultValue,
                                const QString& path)
{
    std::lock_guard lock(g_profileMutex);
    return FindValue(*Load(path), section, key).value_or(defaultValue);
}

int GetPrivateProfileInt(const QString& section, const QString& key, int defaultValue, const QString& path)
{
    std::lock_guard lock(g_profileMutex);
    const auto value = FindValue(*Load(path), section, key);
    if (!value)
        return defaultValue;
    const QString text = value->trimmed();
    int position = 0;
    bool negative = false;
    if (position < text.size() && (text[position] == QLatin1Char('-') || text[position] == QLatin1Char('+'))) {
        negative = text[position] == QLatin1Char('-');
        ++position;
    }
    qint64 result = 0;
    for (; position < text.size() && text[position].isDigit() && text[position].unicode() < 128; ++position) {
        result = result * 10 + (text[position].unicode() - '0');
        if (result > 0x7FFFFFFFLL)
            break;
    }
    result = std::min<qint64>(result, 0x7FFFFFFFLL);
    return static_cast<int>(negative ? -result : result);
}

bool WritePrivateProfileString(const QString& section, const QString& key, const std::optional<QString>& value,
                               const QString& path, ProfileAccess access)
{
    if (!FitsOneLine(section, key, value))
        return false;
    std::lock_guard lock(g_profileMutex);
    // A file that may not be written is told as such (once), before it is read.
    if (!platform::MayWriteFile(path))
        return false;
    bool refused = false;
    QStringList lines = ReadLines(path, nullptr, &refused);
    if (refused)
        return false; // never replace what could not be read
    int sectionStart = -1; // index of the header line
    int lastKeyLine = -1;  // last key line of the section
    int sectionEnd = -1;   // index after the section's last line
    for (int i = 0; i < lines.size(); ++i) {
        if (auto name = SectionOf(lines[i])) {
            if (sectionStart >= 0 && sectionEnd < 0)
                sectionEnd = i;
            if (sectionStart < 0 && SameName(*name, section)) {
                sectionStart = i;
                lastKeyLine = i;
            }
            continue;
        }
        if (sectionStart < 0 || sectionEnd >= 0)
            continue;
        if (auto name = KeyOf(lines[i])) {
            lastKeyLine = i;
            if (SameName(*name, key)) {
                if (value)
                    lines[i] = *name + QLatin1Char('=') + *value;
                else
                    lines.removeAt(i);
                return WriteLines(path, lines, access);
            }
        }
    }
    if (!value)
        return true; // nothing to remove
    const QString newLine = key + QLatin1Char('=') + *value;
    if (sectionStart >= 0) {
        lines.insert(lastKeyLine + 1, newLine);
    } else {
        lines.append(QLatin1Char('[') + section + QLatin1Char(']'));
        lines.append(newLine);
    }
    return WriteLines(path, lines, access);
}

namespace platform {

bool RemoveProfileSection(const QString& section, const QString& path)
{
    std::lock_guard lock(g_profileMutex);
    if (!platform::MayWriteFile(path))
        return false;
    bool exists = false;
    bool refused = false;
    QStringList lines = ReadLines(path, &exists, &refused);
    if (refused)
        return false;
    if (!exists)
        return true;
    QStringList kept;
    bool inSection = false;
    for (const QString& line : lines) {
        if (auto name = SectionOf(line))
            inSection = SameName(*name, section);
        if (!inSection)
            kept.append(line);
    }
    return WriteLines(path, kept, ProfileAccess::Keep);
}

QStringList ProfileKeys(const QString& section, const QString& path)
{
    std::lock_guard lock(g_profileMutex);
    return Load(path)->keys.value(section.toCaseFolded());
}

} // namespace platform
