#include <Tablor/ConnectionString.h>

namespace tablor {

std::optional<ConnectionString> ConnectionString::Parse(const QString& text)
{
    ConnectionString result;
    qsizetype position = 0;
    const qsizetype length = text.size();
    while (position < length) {
        // Skip blanks and empty parts.
        while (position < length && (text[position].isSpace() || text[position] == QLatin1Char(';')))
            ++position;
        if (position >= length)
            break;
        const qsizetype equals = text.indexOf(QLatin1Char('='), position);
        const qsizetype semicolon = text.indexOf(QLatin1Char(';'), position);
        if (equals < 0 || (semicolon >= 0 && semicolon < equals))
            return std::nullopt;
        const QString key = text.mid(position, equals - position).trimmed().toLower();
        if (key.isEmpty())
            return std::nullopt;
        position = equals + 1;
        while (position < length && text[position] == QLatin1Char(' '))
            ++position;
        QString value;
        if (position < length && (text[position] == QLatin1Char('"') || text[position] == QLatin1Char('\''))) {
            const QChar quote = text[position++];
            bool closed = false;
            while (position < length) {
                if (text[position] == quote) {
                    // A doubled quote stands for itself.
                    if (position + 1 < length && text[position + 1] == quote) {
                        value += quote;
                        position += 2;
                        continue;
                    }
                    ++position;
                    closed = true;
                    break;
                }
                value += text[position++];
            }
            if (!closed)
                return std::nullopt;
            while (position < length && text[position].isSpace())
                ++position;
            if (position < length && text[position] != QLatin1Char(';'))
                return std::nullopt;
        } else {
            const qsizetype end = semicolon < 0 ? length : semicolon;
            value = text.mid(position, end - position).trimmed();
            position = end;
        }
        if (!result.values.contains(key))
            result.values.insert(key, value);
    }
    return result;
}

std::optional<Provider> ConnectionString::ProviderKind() const
{
    const QString name = Value(QStringLiteral("provider")).trimmed();
    if (name.isEmpty() || name.compare(QLatin1String("SQLite"), Qt::CaseInsensitive) == 0)
        return Provider::SQLite;
    if (name.compare(QLatin1String("PostgreSQL"), Qt::CaseInsensitive) == 0)
        return Provider::PostgreSQL;
    return std::nullopt;
}

namespace {

QString QuotedValue(const QString& value)
{
    const bool plain = !value.contains(QLatin1Char(';')) && !value.contains(QLatin1Char('"'))
        && !value.contains(QLatin1Char('\'')) && value.trimmed() == value;
    if (plain)
        return value;
    QString quoted = value;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

QString ConnectionString::Build(const QString& provider, const QString& server, const QString& database,
                                const QString& user, const QString& password)
{
    const QString engine = provider.trimmed().isEmpty() ? QStringLiteral("SQLite") : provider.trimmed();
    return QStringLiteral("Provider=%1;Password=%2;Persist Security Info=True;User ID=%3;Initial Catalog=%4;"
                          "Data Source=%5")
        .arg(QuotedValue(engine), QuotedValue(password), QuotedValue(user), QuotedValue(database), QuotedValue(server));
}

} // namespace tablor
