// Filter texts as the recordset takes them:
//   criterion := name op value ; op: = <> != < > <= >= LIKE
//   value     := 'text' ('' for a quote) | number | #date# | NULL
//   criteria join with AND and OR (AND binds first) and group in parentheses.
// LIKE takes '*' or '%' for any run of characters and '_' or '?' for one.

#include <Tablor/detail/Convert.h>
#include <Tablor/detail/RecordsetData.h>

#include <platform/DateTime.h>

#include <QRegularExpression>

namespace tablor {

namespace {

// Turns a filter text into a predicate that tells, for one row of a recordset, whether the row is
// shown. The text is first cut completely into tokens; a recursive descent parser then builds
// closures from them, one level of calls for OR, one for AND and one for a single criterion or a
// parenthesis. Column names are resolved and literals converted while parsing, so a bad text
// throws before any row is tested. The finished predicate holds column indexes and copies of its
// literals and takes the recordset as an argument, so it fits only data with the same column
// order.
enum class Op { Equal, NotEqual, Less, Greater, LessEqual, GreaterEqual, Like };

// The kind keeps what the text has lost: quotes, brackets and # signs are stripped, so 'NULL'
// arrives as Text and a bare NULL as Null. Parentheses and End carry no text.
struct Token {
    enum Kind { Name, Text, Number, Date, Null, Operator, And, Or, Like, Open, Close, End } kind;
    QString text;
};

// The noreturn mark lets callers leave a variable unset on a failing path, as Primary does with
// its operator.
[[noreturn]] void Bad()
{
    throw CAdoError(BadArgumentText());
}

std::vector<Token> Tokenize(const QString& text)
{
    std::vector<Token> tokens;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const QChar c = text[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('(')) {
            tokens.push_back({Token::Open, {}});
            ++i;
        } else if (c == QLatin1Char(')')) {
            tokens.push_back({Token::Close, {}});
            ++i;
        } else if (c == QLatin1Char('\'')) {
            QString value;
            ++i;
            bool closed = false;
            // A doubled quote stands for one quote and does not end the text: 'it''s' gives it's,
            // and '' alone gives an empty text. A text still open at the end of the input throws.
            while (i < n) {
                if (text[i] == QLatin1Char('\'')) {
                    if (i + 1 < n && text[i + 1] == QLatin1Char('\'')) {
                        value += QLatin1Char('\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                value += text[i++];
            }
            if (!closed)
                Bad();
            tokens.push_back({Token::Text, value});
        } else if (c == QLatin1Char('#')) {
            const qsizetype close = text.indexOf(QLatin1Char('#'), i + 1);
            if (close < 0)
                Bad();
            tokens.push_back({Token::Date, text.mid(i + 1, close - i - 1)});
            i = close + 1;
        } else if (c == QLatin1Char('[')) {
            // A bracketed name skips the keyword test below, so [Order Date] and [AND] can both
            // name columns. The first ] ends it.
            const qsizetype close = text.indexOf(QLatin1Char(']'), i + 1);
            if (close < 0)
                Bad();
            tokens.push_back({Token::Name, text.mid(i + 1, close - i - 1)});
            i = close + 1;
        } else if (c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('=') || c == QLatin1Char('!')) {
            QString op(c);
            // Takes the longer operator when two characters fit, so >= is not read as > followed
            // by =. A pair such as == also passes here and is refused in Primary.
            if (i + 1 < n && (text[i + 1] == QLatin1Char('=') || (c == QLatin1Char('<') && text[i + 1] == QLatin1Char('>'))))
                op += text[i + 1];
            if (op == QLatin1String("!"))
                Bad();
            tokens.push_back({Token::Operator, op});
            // Moves on by one or two characters, as many as the operator took.
            i += op.size();
        } else if (c.isDigit() || ((c == QLatin1Char('-') || c == QLatin1Char('+') || c == QLatin1Char('.')) && i + 1 < n
                                   && (text[i + 1].isDigit() || text[i + 1] == QLatin1Char('.')))) {
            qsizetype end = i + 1;
            while (end < n && (text[end].isDigit() || text[end] == QLatin1Char('.') || text[end] == QLatin1Char('e')
                               || text[end] == QLatin1Char('E')))
                ++end;
            tokens.push_back({Token::Number, text.mid(i, end - i)});
            i = end;
        } else if (c.isLetter() || c == QLatin1Char('_')) {
            qsizetype end = i + 1;
            while (end < n && (text[end].isLetterOrNumber() || text[end] == QLatin1Char('_')))
                ++end;
            // Keywords are compared with the whole word, so a column named Order is not taken for
            // OR.
            const QString word = text.mid(i, end - i);
            if (word.compare(QLatin1String("AND"), Qt::CaseInsensitive) == 0)
                tokens.push_back({Token::And, word});
            else if (word.compare(QLatin1String("OR"), Qt::CaseInsensitive) == 0)
                tokens.push_back({Token::Or, word});
            else if (word.compare(QLatin1String("LIKE"), Qt::CaseInsensitive) == 0)
                tokens.push_back({Token::Like, word});
            else if (word.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0)
                tokens.push_back({Token::Null, word});
            else
                tokens.push_back({Token::Name, word});
            i = end;
        } else {
            Bad();
        }
    }
    // The closing End token lets the parser look ahead without testing for the end of the list.
    tokens.push_back({Token::End, {}});
    return tokens;
}

using Predicate = std::function<bool(const RecordsetData&, int)>;

class Parser {
public:
    Parser(const RecordsetData& data, std::vector<Token> tokens)
        : m_data(data)
        , m_tokens(std::move(tokens))
    {
    }

    Predicate Parse()
    {
        Predicate result = Or();
        // Tokens left after a complete expression, as in A = 1 B = 2 or a stray closing
        // parenthesis, make the whole text bad.
        if (Peek().kind != Token::End)
            Bad();
        return result;
    }

private:
    const Token& Peek() const { return m_tokens[m_next]; }
    // Moves past the token unchecked. This stays within the list because Primary throws whenever
    // the token it took is End.
    const Token& Take() { return m_tokens[m_next++]; }

    // Each operand is a whole AND chain, which makes AND bind first: A = 1 OR B = 2 AND C = 3
    // becomes A = 1 || (B = 2 && C = 3).
    Predicate Or()
    {
        Predicate left = And();
        while (Peek().kind == Token::Or) {
            Take();
            Predicate right = And();
            // Captures by value, since both locals are gone when the predicate runs. The right
            // side is not evaluated for a row the left one accepts.
            left = [left, right](const RecordsetData& d, int row) { return left(d, row) || right(d, row); };
        }
        return left;
    }

    Predicate And()
    {
        Predicate left = Primary();
        while (Peek().kind == Token::And) {
            Take();
            Predicate right = Primary();
            left = [left, right](const RecordsetData& d, int row) { return left(d, row) && right(d, row); };
        }
        return left;
    }

    Predicate Primary()
    {
        // A parenthesis starts again at the OR level, so it can hold any expression and nest.
        if (Peek().kind == Token::Open) {
            Take();
            Predicate inner = Or();
            if (Take().kind != Token::Close)
                Bad();
            return inner;
        }
        // An empty filter text fails here, as its only token is End; a caller that means no filter
        // must not compile one.
        const Token name = Take();
        if (name.kind != Token::Name)
            Bad();
        const int column = m_data.FindColumn(name.text);
        if (column < 0)
            Bad();
        Op op;
        const Token opToken = Take();
        if (opToken.kind == Token::Like) {
            op = Op::Like;
        } else if (opToken.kind == Token::Operator) {
            const QString& t = opToken.text;
            if (t == QLatin1String("="))
                op = Op::Equal;
            else if (t == QLatin1String("<>") || t == QLatin1String("!="))
                op = Op::NotEqual;
            else if (t == QLatin1String("<"))
                op = Op::Less;
            else if (t == QLatin1String(">"))
                op = Op::Greater;
            else if (t == QLatin1String("<="))
                op = Op::LessEqual;
            else if (t == QLatin1String(">="))
                op = Op::GreaterEqual;
            else
                Bad();
        } else {
            Bad();
        }
        const Token value = Take();
        QVariant literal;
        switch (value.kind) {
        case Token::Text: literal = value.text; break;
        case Token::Number: {
            bool ok = false;
            literal = value.text.toDouble(&ok);
            if (!ok)
                Bad();
            break;
        }
        case Token::Date: {
            const QDateTime moment = platform::ParseDateTime(value.text);
            if (!moment.isValid())
                Bad();
            literal = moment;
            break;
        }
        case Token::Null:
            // NULL has no order and no pattern, so only = and <> (or !=) take it; here they test
            // for null itself.
            if (op != Op::Equal && op != Op::NotEqual)
                Bad();
            return [column, op](const RecordsetData& d, int row) {
                const QVariant cell = d.Value(row, column);
                const bool isNull = cell.isNull() || !cell.isValid();
                return op == Op::Equal ? isNull : !isNull;
            };
        default: Bad();
        }
        if (op == Op::Like) {
            // Escaping comes first so that a point or a plus in the text stays literal; the
            // escaped wildcards are then turned into regex ones. 'A_1%' becomes A_1\%, then A_1.*,
            // then A.1.*.
            QString pattern = QRegularExpression::escape(literal.toString());
            pattern.replace(QLatin1String("\\*"), QLatin1String(".*"));
            pattern.replace(QLatin1String("\\%"), QLatin1String(".*"));
            // Must follow the replacement of the escaped form, or its backslash would stay behind
            // and make the point literal.
            pattern.replace(QLatin1String("%"), QLatin1String(".*"));
            pattern.replace(QLatin1String("\\?"), QLatin1String("."));
            pattern.replace(QLatin1String("_"), QLatin1String("."));
            // Anchored, so the pattern must cover the whole cell: 'ab' does not match abc, but
            // 'ab*' does. Built once here and shared by every row tested.
            const QRegularExpression regex(QRegularExpression::anchoredPattern(pattern),
                                           QRegularExpression::CaseInsensitiveOption
                                               | QRegularExpression::DotMatchesEverythingOption);
            return [column, regex](const RecordsetData& d, int row) {
                QString text;
                const QVariant cell = d.Value(row, column);
                return !cell.isNull() && ToText(cell, text) && regex.match(text).hasMatch();
            };
        }
        return [column, op, literal](const RecordsetData& d, int row) {
            const QVariant cell = d.Value(row, column);
            // A null cell fails every comparison with a value, <> included: Qty <> 5 leaves out
            // rows whose Qty is null.
            if (cell.isNull() || !cell.isValid())
                return false;
            const int order = CompareValues(cell, literal);
            switch (op) {
            case Op::Equal: return order == 0;
            case Op::NotEqual: return order != 0;
            case Op::Less: return order < 0;
            case Op::Greater: return order > 0;
            case Op::LessEqual: return order <= 0;
            case Op::GreaterEqual: return order >= 0;
            // LIKE has returned its own predicate above; the case only completes the switch.
            case Op::Like: break;
            }
            return false;
        };
    }

    // Used only to look up columns during parsing; no predicate keeps it.
    const RecordsetData& m_data;
    std::vector<Token> m_tokens;
    size_t m_next = 0;
};

} // namespace

std::function<bool(const RecordsetData&, int)> CompileFilter(const RecordsetData& data, const QString& text)
{
    // The parser is a temporary that ends with this statement, while the predicate lives on with
    // its own copies.
    return Parser(data, Tokenize(text)).Parse();
}

} // namespace tablor
