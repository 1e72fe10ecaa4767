#include <platform/Profile.h>
#include <platform/Gbk.h>
#include <platform/ProgramFiles.h>

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <mutex>

namespace {

std::mutex g_profileMutex;

// The file's lines; none when it is missing, unreadable or refused (not a
// regular file, or larger than a settings file can sanely be).
QStringList ReadLines(const QString& path, bool* exists = nullptr, bool* refused = nullptr)
{
    const platform::FileState state = platform::CheckProgramFile(path, platform::kSettingsFileLimit);
    if (refused)
        *refused = state == platform::FileState::Refused;
    std::optional<QByteArray> content;
    if (state == platform::FileState::Usable)
        content = platform::ReadProgramFile(path, platform::kSettingsFileLimit);
    if (exists)
        *exists = content.has_value();
    if (!content) {
        if (refused && state == platform::FileState::Usable)
            *refused = true; // it changed or grew after the check
        return {};
    }
    QByteArray bytes = std::move(*content);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = platform::FromGbk(bytes);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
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

std::optional<QString> FindValue(const QStringList& lines, const QString& section, const QString& key)
{
    bool inSection = false;
    for (const QString& line : lines) {
        if (auto name = SectionOf(line)) {
            inSection = SameName(*name, section);
            continue;
        }
        if (!inSection)
            continue;
        if (auto name = KeyOf(line); name && SameName(*name, key))
            return ValueOf(line);
    }
    return std::nullopt;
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
    return platform::SaveFileAtomically(path, bytes, permissions);
}

} // namespace

QString GetPrivateProfileString(const QString& section, const QString& key, const QString& defaultValue,
                                const QString& path)
{
    std::lock_guard lock(g_profileMutex);
    return FindValue(ReadLines(path), section, key).value_or(defaultValue);
}

int GetPrivateProfileInt(const QString& section, const QString& key, int defaultValue, const QString& path)
{
    std::lock_guard lock(g_profileMutex);
    const auto value = FindValue(ReadLines(path), section, key);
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
    QStringList keys;
    bool inSection = false;
    for (const QString& line : ReadLines(path)) {
        if (auto name = SectionOf(line)) {
            inSection = SameName(*name, section);
            continue;
        }
        if (inSection)
            if (auto name = KeyOf(line))
                keys.append(*name);
    }
    return keys;
}

} // namespace platform
