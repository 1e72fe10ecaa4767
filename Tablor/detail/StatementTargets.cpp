/*
 * Turns a statement into tokens and walks them once, left to right, to pair each lone '?' with the
 * column it is written to. Tokenize numbers the placeholders, Reader keeps the place in the token
 * list, and InsertTargets or UpdateTargets, chosen by the first word, reads its grammar from that
 * same Reader. The walk stops once the VALUES rows or SET assignments end, so a '?' in a later
 * WHERE is numbered but yields no target. Text that does not fit the expected shape mostly gives
 * an empty result rather than an error.
 */
#include <Tablor/detail/StatementTargets.h>

#include <QStringList>

#include <algorithm>

namespace tablor {

namespace {

// Literal and Placeholder carry no text, and `parameter` stays -1 on all but a Placeholder.
// Keeping Word apart from Name lets a quoted "values" or "set" serve as a name without being taken
// for the keyword.
struct Token {
    enum Kind { Word, Name, Literal, Placeholder, Punct, End } kind;
    QString text; // a word or name without quotes; the character of a Punct
    int parameter = -1;
};

// Words, quoted names ("x", [x], `x`), literals, '?' and punctuation;
// comments and blanks are dropped.
std::vector<Token> Tokenize(const QString& sql)
{
    std::vector<Token> tokens;
    // Counts only a '?' met as a token of its own; one inside a literal, a quoted name or a
    // comment is skipped with it, so the indexes match the bound values.
    int parameters = 0;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    auto closing = [&](QChar open) {
        return open == u'[' ? QChar(u']') : open;
    };
    while (i < n) {
        const QChar c = sql[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            while (i < n && sql[i] != u'\n')
                ++i;
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            const qsizetype close = sql.indexOf(QLatin1String("*/"), i + 2);
            // An unclosed comment swallows the rest of the text.
            i = close < 0 ? n : close + 2;
        } else if (c == u'\'') {
            qsizetype j = i + 1;
            while (j < n) {
                if (sql[j] == u'\'') {
                    // A doubled quote is part of the literal: 'it''s ?' is one token, and its '?'
                    // is not counted.
                    if (j + 1 < n && sql[j + 1] == u'\'') {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            tokens.push_back({Token::Literal, {}});
            // For an unclosed literal j is n, so i becomes n + 1 and the outer loop ends.
            i = j + 1;
        } else if (c == u'"' || c == u'[' || c == u'`') {
            const QChar end = closing(c);
            QString name;
            qsizetype j = i + 1;
            while (j < n) {
                if (sql[j] == end) {
                    // Doubling escapes the closing mark for " and ` but not for ]: "a""b" reads as
                    // a"b, while [a] ends at its first ].
                    if (end != u']' && j + 1 < n && sql[j + 1] == end) {
                        name += end;
                        j += 2;
                        continue;
                    }
                    break;
                }
                name += sql[j++];
            }
            tokens.push_back({Token::Name, name});
            i = j + 1;
        } else if (c == u'?') {
            tokens.push_back({Token::Placeholder, {}, parameters++});
            ++i;
        } else if (c.isLetterOrNumber() || c == u'_' || c == u'$') {
            qsizetype j = i;
            while (j < n && (sql[j].isLetterOrNumber() || sql[j] == u'_' || sql[j] == u'$'))
                ++j;
            tokens.push_back({Token::Word, sql.mid(i, j - i)});
            i = j;
        } else {
            tokens.push_back({Token::Punct, QString(c)});
            ++i;
        }
    }
    // Reader relies on this last token: it keeps the list from being empty and marks where reading
    // stops.
    tokens.push_back({Token::End, {}});
    return tokens;
}

// A forward-only cursor over the tokens. The Is methods look without moving; TakeWord and
// TakePunct move only on a match, so a caller can try one alternative after another.
class Reader {
public:
    explicit Reader(std::vector<Token> tokens)
        : m_tokens(std::move(tokens))
    {
    }

    const Token& Peek(size_t ahead = 0) const
    {
        // Looking past the end gives the End token again.
        const size_t at = std::min(m_next + ahead, m_tokens.size() - 1);
        return m_tokens[at];
    }
    const Token& Take()
    {
        const Token& token = Peek();
        // The cursor never passes End. The returned reference stays good after the step because
        // the vector is not changed once built.
        if (m_next < m_tokens.size() - 1)
            ++m_next;
        return token;
    }
    bool IsWord(const char* word, size_t ahead = 0) const
    {
        const Token& token = Peek(ahead);
        return token.kind == Token::Word && token.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }
    bool IsPunct(char c, size_t ahead = 0) const
    {
        const Token& token = Peek(ahead);
        return token.kind == Token::Punct && token.text == QLatin1Char(c);
    }
    bool TakeWord(const char* word)
    {
        if (!IsWord(word))
            return false;
        Take();
        return true;
    }
    bool TakePunct(char c)
    {
        if (!IsPunct(c))
            return false;
        Take();
        return true;
    }
    // A name, possibly qualified ("schema.table"): its last part.
    bool TakeName(QString& name)
    {
        if (Peek().kind != Token::Word && Peek().kind != Token::Name)
            return false;
        name = Take().text;
        // The dot is taken only when a name follows it: main.orders gives orders.
        while (IsPunct('.') && (Peek(1).kind == Token::Word || Peek(1).kind == Token::Name)) {
            Take();
            name = Take().text;
        }
        return true;
    }
    // One expression up to a ',' or ')' at its own depth (or the end); the
    // parameter it is when it is a lone '?', else -1.
    int TakeExpression()
    {
        int depth = 0;
        int tokens = 0;
        int parameter = -1;
        for (;;) {
            const Token& token = Peek();
            if (token.kind == Token::End)
                break;
            // Tested before the depth changes, so the ')' closing a VALUES row is left for the
            // caller and depth never falls below 0. Commas inside a call such as coalesce(?, 1) do
            // not end the expression.
            if (depth == 0 && (IsPunct(',') || IsPunct(')') || IsPunct(';')))
                break;
            // Without these words, "set a = ? where b = ?" would run on into the condition, and
            // the '?' for a would no longer stand alone.
            if (depth == 0 && token.kind == Token::Word
                && (IsWord("where") || IsWord("from") || IsWord("returning") || IsWord("on")))
                break;
            if (IsPunct('('))
                ++depth;
            else if (IsPunct(')'))
                --depth;
            parameter = token.kind == Token::Placeholder ? token.parameter : -1;
            ++tokens;
            Take();
        }
        // "?" gives its index; "? + 1" and "(?)" are three tokens each and give -1.
        return tokens == 1 ? parameter : -1;
    }

private:
    std::vector<Token> m_tokens;
    size_t m_next = 0;
};

StatementTargets InsertTargets(Reader& reader)
{
    StatementTargets result;
    if (reader.TakeWord("or"))
        reader.Take(); // OR REPLACE and the like
    if (!reader.TakeWord("into") || !reader.TakeName(result.table))
        return {};
    if (reader.TakeWord("as"))
        reader.Take();
    QStringList columns;
    if (reader.TakePunct('(')) {
        QString column;
        while (reader.TakeName(column)) {
            columns << column;
            if (!reader.TakePunct(','))
                break;
        }
        if (!reader.TakePunct(')'))
            return {};
    }
    if (!reader.TakeWord("values"))
        return {};
    do {
        if (!reader.TakePunct('('))
            return {};
        // Position restarts with each row while parameter indexes run on: "(a, b) values (?, 1),
        // (?, ?)" gives 0 to a, 1 to a and 2 to b.
        for (int position = 0;; ++position) {
            const int parameter = reader.TakeExpression();
            if (parameter >= 0) {
                if (columns.isEmpty())
                    result.targets.push_back({parameter, QString(), position});
                else if (position < columns.size())
                    result.targets.push_back({parameter, columns[position], -1});
            }
            if (!reader.TakePunct(','))
                break;
        }
        if (!reader.TakePunct(')'))
            return {};
    } while (reader.TakePunct(','));
    return result;
}

StatementTargets UpdateTargets(Reader& reader)
{
    StatementTargets result;
    if (reader.TakeWord("or"))
        reader.Take();
    if (!reader.TakeName(result.table))
        return {};
    if (!reader.TakeWord("set"))
        return {};
    for (;;) {
        QString column;
        // An assignment of another form, such as "(b, c) = ...", ends the reading but keeps the
        // targets already found; with none found, the table name is dropped too.
        if (!reader.TakeName(column) || !reader.TakePunct('='))
            return result.targets.empty() ? StatementTargets() : result;
        const int parameter = reader.TakeExpression();
        if (parameter >= 0)
            result.targets.push_back({parameter, column, -1});
        if (!reader.TakePunct(','))
            break;
    }
    return result;
}

} // namespace

StatementTargets FindStatementTargets(const QString& sql)
{
    Reader reader(Tokenize(sql));
    if (reader.TakeWord("insert"))
        return InsertTargets(reader);
    if (reader.TakeWord("update"))
        return UpdateTargets(reader);
    return {};
}

} // namespace tablor
