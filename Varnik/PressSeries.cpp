#include <Varnik/PressSeries.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/AdoError.h>

#include <platform/Money.h>

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QUuid>

#include <map>
#include <mutex>
#include <stdexcept>

namespace {

// A press whose outcome was not known when it ended.
struct UnknownPress {
    QString key;
    QString digest;
    KeyPlace place = KeyPlace::Main;
    PostingThatStands stands;
    QString instance; // the series that pressed it
};

// One per kind, until a later press of the kind learns its fate.
std::mutex g_mutex;
std::map<QString, UnknownPress> g_unknown;

std::optional<UnknownPress> UnknownOf(const QString& kind)
{
    const std::lock_guard lock(g_mutex);
    const auto found = g_unknown.find(kind);
    return found == g_unknown.end() ? std::nullopt : std::optional<UnknownPress>(found->second);
}

void Remember(const QString& kind, const UnknownPress& press)
{
    const std::lock_guard lock(g_mutex);
    g_unknown[kind] = press;
}

void Forget(const QString& kind)
{
    const std::lock_guard lock(g_mutex);
    g_unknown.erase(kind);
}

// Postings whose outcome was not known, by key, until a look-up of the key learns it.
std::mutex g_keysMutex;
std::map<QString, UnknownKey> g_unknownKeys;

void ForgetUnknownKey(const QString& key)
{
    const std::lock_guard lock(g_keysMutex);
    g_unknownKeys.erase(key);
}

QString NewSeries()
{
    return QUuid::createUuid().toString(QUuid::Id128);
}

} // namespace

QString PostingStandsText(const PostingThatStands& posting)
{
    const QString onBill =
        posting.billNo.isEmpty() ? QString() : QStringLiteral("记在账单%1上，").arg(posting.billNo);
    const QString what =
        posting.what.isEmpty() ? posting.kind + money::Format(posting.amount) + QStringLiteral("元") : posting.what;
    return QStringLiteral("%1已经%2，%3不需要重新%2。").arg(what, posting.verb, onBill);
}

void RememberUnknownKey(const QString& key, const UnknownKey& press)
{
    const std::lock_guard lock(g_keysMutex);
    g_unknownKeys[key] = press;
}

std::optional<UnknownKey> UnknownKeyOf(const QString& key)
{
    const std::lock_guard lock(g_keysMutex);
    const auto found = g_unknownKeys.find(key);
    return found == g_unknownKeys.end() ? std::nullopt : std::optional<UnknownKey>(found->second);
}

KeyFound LookUpKey(CADODatabase* main, CADODatabase* member, const QString& key, KeyPlace place)
{
    const bool mainOpen = main && main->IsOpen();
    const bool memberOpen = member && member->IsOpen();
    bool posted = false;
    try {
        switch (place) {
        case KeyPlace::Main:
            if (!mainOpen)
                return KeyFound::NotKnown;
            posted = PostingKeyRecorded(*main, key);
            break;
        case KeyPlace::Member:
            if (!memberOpen)
                return KeyFound::NotKnown;
            posted = MemberPostingKeyRecorded(*member, key);
            break;
        case KeyPlace::Both: {
            if (!mainOpen || !memberOpen)
                return KeyFound::NotKnown;
            // A member side left pending is finished or given up first.
            TwoDatabasePosting posting(*main, *member);
            if (!posting.Recover(key))
                return KeyFound::Running;
            posted = posting.JournalState(key) == TwoDatabasePosting::Completed;
            break;
        }
        }
    } catch (...) {
        // A data error, or a half-done posting whose undo is not covered: no answer yet.
        return KeyFound::NotKnown;
    }
    ForgetUnknownKey(key);
    return posted ? KeyFound::Posted : KeyFound::NotPosted;
}

KeyedPosting PostKeyed(CADODatabase& db, KeyPlace place, const QString& key, const MemberMovement& moved,
                       const std::function<void()>& write)
{
    KeyedPosting result;
    bool reachedCommit = false;
    try {
        db.RunInTransaction([&] {
            reachedCommit = false;
            if (!key.isEmpty()) {
                if (place == KeyPlace::Member)
                    RecordMemberPostingKey(db, key, moved);
                else
                    RecordPostingKey(db, key);
            }
            write();
            reachedCommit = true;
        });
    } catch (const CAdoError& error) {
        result.failure = std::current_exception();
        result.text = error.Description();
        if (key.isEmpty())
            return result;
        const bool commitLost = reachedCommit && tablor::IsConnectionLost(error);
        bool found = false;
        try {
            found = place == KeyPlace::Member ? MemberPostingKeyRecorded(db, key) : PostingKeyRecorded(db, key);
        } catch (const CAdoError&) {
            if (commitLost) {
                result.text = tablor::ConnectionLostOutcomeUnknownText();
                result.outcomeUnknown = true;
            }
            return result;
        }
        if (found) {
            result.failure = nullptr;
            result.text.clear();
            result.end = reachedCommit ? KeyedPosting::End::Posted : KeyedPosting::End::AlreadyPosted;
            return result;
        }
        // Read again, nothing of it was kept.
        if (tablor::IsConnectionLost(error))
            result.text = tablor::ConnectionLostText();
        return result;
    } catch (...) {
        result.failure = std::current_exception();
        return result;
    }
    result.end = KeyedPosting::End::Posted;
    return result;
}

PressContent& PressContent::Text(const char* name, const QString& value)
{
    // name=length:value;
    m_text += QLatin1StringView(name);
    m_text += QLatin1Char('=');
    m_text += QString::number(value.size());
    m_text += QLatin1Char(':');
    m_text += value;
    m_text += QLatin1Char(';');
    return *this;
}

PressContent& PressContent::Amount(const char* name, double value)
{
    return Count(name, money::ToCents(value));
}

PressContent& PressContent::Count(const char* name, qint64 value)
{
    return Text(name, QString::number(value));
}

QString PressContent::Digest() const
{
    const QByteArray hash = QCryptographicHash::hash(Canonical().toUtf8(), QCryptographicHash::Blake2b_256);
    return QString::fromLatin1(hash.toHex().left(32));
}

QString ChangedPressNotTakenText()
{
    return QStringLiteral("这次的内容与上次不同，这次没有记账。请核对后再操作一次。");
}

QString EarlierPressNotKeptText()
{
    return QStringLiteral("上次不能确定是否保存的操作查明没有保存。");
}

QString PreviousOutcomeUnknownText()
{
    return QStringLiteral("上次的操作不能确定是否已经保存，现在还查不到它的结果，这次没有记账。"
                          "请检查网络和数据库服务器后再操作一次：系统会先查看上次的结果，不会重复记账。");
}

QString PostingRunningText()
{
    return QStringLiteral("另一台工作站正在处理同一笔款项，这次没有记账，请稍后再试");
}

PressSeries::PressSeries(QString kind)
    : m_kind(std::move(kind))
    , m_series(NewSeries())
    , m_instance(NewSeries())
{
    static const QRegularExpression letters(QStringLiteral("^[A-Za-z]{1,16}$"));
    if (!letters.match(m_kind).hasMatch())
        throw std::logic_error("a press series' kind is 1 to 16 ASCII letters");
}

QString PressSeries::KeyOf(const PressContent& content) const
{
    return m_kind + QLatin1Char(':') + m_series + QLatin1Char(':') + content.Digest();
}

void PressSeries::Renew()
{
    m_series = NewSeries();
}

bool PressSeries::OutcomeUnknown() const
{
    return UnknownOf(m_kind).has_value();
}

void PressSeries::ForgetUnknownPresses()
{
    {
        const std::lock_guard lock(g_mutex);
        g_unknown.clear();
    }
    const std::lock_guard lock(g_keysMutex);
    g_unknownKeys.clear();
}

PressAnswer PressSeries::Press(CADODatabase* main, CADODatabase* member, const PressContent& content,
                               const PostingThatStands& stands,
                               const std::function<PressEnd(const QString& key)>& post)
{
    PressAnswer answer;
    const QString digest = content.Digest();
    if (const std::optional<UnknownPress> earlier = UnknownOf(m_kind)) {
        switch (LookUpKey(main, member, earlier->key, earlier->place)) {
        case KeyFound::NotKnown:
            answer.step = PressAnswer::Step::EarlierNotKnown;
            answer.told = PreviousOutcomeUnknownText();
            return answer;
        case KeyFound::Running:
            answer.step = PressAnswer::Step::EarlierNotKnown;
            answer.told = PostingRunningText();
            return answer;
        case KeyFound::Posted:
            Forget(m_kind);
            Renew();
            answer.told = PostingStandsText(earlier->stands);
            if (earlier->digest == digest) {
                answer.step = PressAnswer::Step::EarlierStands;
                return answer;
            }
            if (earlier->instance == m_instance) {
                answer.step = PressAnswer::Step::ChangedNotTaken;
                answer.told += QLatin1Char('\n') + ChangedPressNotTakenText();
                return answer;
            }
            break;
        case KeyFound::NotPosted:
            Forget(m_kind);
            Renew();
            answer.told = EarlierPressNotKeptText();
            break;
        }
    }
    const QString key = KeyOf(content);
    const PressEnd end = post(key);
    answer.fate = end.fate;
    if (end.fate == PressFate::Unknown)
        Remember(m_kind, {end.key.isEmpty() ? key : end.key, digest, end.place, stands, m_instance});
    else
        Renew();
    return answer;
}
