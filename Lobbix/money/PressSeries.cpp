/*
 * Gives a press a key made from its content, and settles an earlier press of uncertain outcome
 * before a new one may post. Press first consults g_unknown, which every series in the process
 * shares under g_mutex, and looks up the remembered key; only then does it build its own key and
 * run the callback. How that ends decides what stays behind: an unknown outcome is stored with its
 * key and digest, a known one starts a new series.
 */
#include "PressSeries.h"

#include <money/MemberMoneyPosting.h>

#include <platform/Money.h>

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QUuid>

#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace lobbix {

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

// Returns a copy, so the mutex is not held during the lookup that Press makes with it.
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

QString NewSeries()
{
    return QUuid::createUuid().toString(QUuid::Id128);
}

} // namespace

PressContent& PressContent::Text(const char* name, const QString& value)
{
    // name=length:value;
    m_text += QLatin1StringView(name);
    m_text += QLatin1Char('=');
    // With the length in front, a value may itself hold a separator: name n with value 1;2 is
    // written n=3:1;2; and cannot be read as two fields.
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
    // Series and digest are 32 characters each, so a 16-letter kind gives 16+1+32+1+32 = 82.
    return m_kind + QLatin1Char(':') + m_series + QLatin1Char(':') + content.Digest();
}

void PressSeries::Renew()
{
    // m_instance stays as it is, so a press remembered under the old series is still recognised as
    // this object's own.
    m_series = NewSeries();
}

bool PressSeries::OutcomeUnknown() const
{
    return UnknownOf(m_kind).has_value();
}

void PressSeries::ForgetUnknownPresses()
{
    const std::lock_guard lock(g_mutex);
    g_unknown.clear();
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
            // The remembered press and the series are left alone, so the next press repeats the
            // lookup.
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
            // Digests are compared rather than keys, since a key from another dialog differs by
            // its series even for equal content.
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
    // Built only after a settled earlier press has renewed the series; built before that, equal
    // content could get the earlier key again.
    const QString key = KeyOf(content);
    const PressEnd end = post(key);
    answer.fate = end.fate;
    // If post throws, neither branch runs and the series stays, so the same content keeps its key.
    if (end.fate == PressFate::Unknown)
        Remember(m_kind, {end.key.isEmpty() ? key : end.key, digest, end.place, stands, m_instance});
    else
        Renew();
    return answer;
}

} // namespace lobbix
