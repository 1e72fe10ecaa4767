/*
 * Turns member phone fields into checked mobile numbers and sends one text to them in comma-joined
 * batches. Numbers flow through chained callbacks: a source hands over fields one by one, Mobiles
 * filters and normalises them, and ForEachBatch joins them and calls the sender for each batch.
 * Everything runs synchronously within the call, which is why the lambdas may share local
 * variables by reference. SendMemberSms also records the members left out, and LeftOutText words
 * that record for the operator.
 */
#include <customers/BulkSms.h>

#include <pages/DuanXinBase.h>

#include <platform/PlainText.h>

#include <algorithm>

namespace customers {

namespace {

// Hands `batch` each run of at most `batchSize` non-empty numbers, joined by commas.
void ForEachBatch(const NumberSource& numbers, int batchSize, const std::function<void(const QString&)>& batch)
{
    // With batchSize 2 and the numbers A, empty, B, C, the batches are "A,B" and then "C": an
    // empty entry takes neither a comma nor a place in the count.
    QString current;
    int count = 0;
    numbers([&](const QString& number) {
        if (number.isEmpty())
            return;
        if (!current.isEmpty())
            current += QLatin1Char(',');
        current += number;
        if (++count == batchSize) {
            batch(current);
            current.clear();
            count = 0;
        }
    });
    // Sends the shorter last batch. When the numbers divide evenly, `current` was just cleared, so
    // no empty batch goes out.
    if (!current.isEmpty())
        batch(current);
}

NumberSource FromList(const QStringList& numbers)
{
    // Holds the list by reference, so the list must outlive the returned source; the callers here
    // use the source up within one call.
    return [&numbers](const std::function<void(const QString&)>& take) {
        for (const QString& number : numbers)
            take(number);
    };
}

// The mobile numbers of the fields `fields` gives, each as MobileNumber
// reads it; `leftOut` hears each field that holds none (an empty one is no
// number, not one left out).
NumberSource Mobiles(const NumberSource& fields, const std::function<void(const QString& field)>& leftOut = {})
{
    // The two functions are copied into the result, but whatever they capture by reference must
    // still be alive when it runs.
    return [fields, leftOut](const std::function<void(const QString&)>& take) {
        fields([&](const QString& field) {
            if (field.trimmed().isEmpty())
                return;
            if (const std::optional<QString> number = MobileNumber(field))
                take(*number);
            else if (leftOut)
                leftOut(field);
        });
    };
}

bool IsAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

std::optional<QString> MobileNumber(const QString& field)
{
    constexpr int kDigits = 11;
    QString digits;
    digits.reserve(kDigits + 3);
    // "+86 130-0000-0000" becomes "+8613000000000" here, 14 characters, and then "13000000000"
    // once the prefix is off.
    for (const QChar c : field.trimmed()) {
        if (c == u' ' || c == u'\u3000' || c == u'-')
            continue;
        digits += c;
    }
    if (digits.startsWith(QLatin1String("+86")))
        digits.remove(0, 3);
    else if (digits.size() == kDigits + 2 && digits.startsWith(QLatin1String("86")))
        digits.remove(0, 2);
    // Tests for ASCII digits because QChar::isDigit would also accept full-width ones. The size
    // check also guards the indexing below.
    if (digits.size() != kDigits || !std::all_of(digits.cbegin(), digits.cend(), IsAsciiDigit))
        return std::nullopt;
    if (digits[0] != u'1' || digits[1] < u'3')
        return std::nullopt;
    return digits;
}

std::vector<QString> SmsBatches(const QStringList& numbers, int batchSize)
{
    std::vector<QString> batches;
    ForEachBatch(FromList(numbers), batchSize, [&](const QString& batch) { batches.push_back(batch); });
    return batches;
}

bool SendSmsBatch(const QString& numbers, const QString& text, CADODatabase* memberDb)
{
    CDuanXinBase session(memberDb);
    session.Connect();
    QString messageId;
    // The result is kept so that the session can be closed before returning, whether or not the
    // send was accepted.
    const bool sent = session.SendSms(numbers, text, messageId);
    session.DisConnect();
    return sent;
}

int SendBulkSms(const QStringList& numbers, const QString& text, CADODatabase* memberDb)
{
    return SendBulkSms(FromList(numbers), text, memberDb);
}

int SendBulkSms(const NumberSource& numbers, const QString& text, CADODatabase* memberDb)
{
    int accepted = 0;
    // A batch that is not accepted is merely not counted: it is not sent again, and the later
    // batches still go out.
    ForEachBatch(Mobiles(numbers), kSmsBatchSize, [&](const QString& batch) {
        if (SendSmsBatch(batch, text, memberDb))
            ++accepted;
    });
    return accepted;
}

MemberSmsOutcome SendMemberSms(const MemberSource& members, const QString& text, CADODatabase* memberDb)
{
    MemberSmsOutcome outcome;
    // Carries the name past Mobiles, which passes on fields alone. leftOut is called while that
    // field is still being handled, so `name` is still the right member's.
    QString name; // of the member whose field is read now
    const NumberSource fields = [&](const std::function<void(const QString&)>& take) {
        members([&](const QString& memberName, const QString& field) {
            name = memberName;
            take(field);
        });
    };
    const auto leftOut = [&](const QString& field) {
        // The count goes on past the cap while the list stops at kLeftOutListed, so a long run of
        // bad fields does not grow the outcome.
        ++outcome.leftOutCount;
        if (outcome.leftOut.size() < size_t(MemberSmsOutcome::kLeftOutListed))
            outcome.leftOut.push_back({name, field});
    };
    ForEachBatch(Mobiles(fields, leftOut), kSmsBatchSize, [&](const QString& batch) {
        if (SendSmsBatch(batch, text, memberDb))
            ++outcome.acceptedBatches;
    });
    return outcome;
}

QString LeftOutText(const MemberSmsOutcome& outcome)
{
    if (outcome.leftOutCount == 0)
        return {};
    // Short enough that a line of the box is not wrapped.
    constexpr qsizetype kNameShown = 12;
    constexpr qsizetype kFieldShown = 24;
    QStringList lines{QStringLiteral("以下 %1 位会员的手机号码不是一个有效的手机号码（11 位数字，以 1 开头），"
                                     "短信没有发给他们：")
                          .arg(outcome.leftOutCount)};
    for (const LeftOutMember& member : outcome.leftOut)
        lines << platform::OneLineText(member.name, kNameShown) + QStringLiteral("  ")
                     + platform::OneLineText(member.field, kFieldShown);
    // With 23 members left out and 20 listed, the last line tells of 3 more; with 20 or fewer
    // there is no such line.
    const qint64 more = outcome.leftOutCount - qint64(outcome.leftOut.size());
    if (more > 0)
        lines << QStringLiteral("还有 %1 位会员没有列出").arg(more);
    return lines.join(u'\n');
}

} // namespace customers
