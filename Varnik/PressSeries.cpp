/*
 * Lets a posting button take each press once, even when the answer to a commit is lost. Press
 * looks up the earlier presses of its kind on this workstation's record first and may stop there;
 * otherwise it makes a key and hands it to the caller's posting. PostKeyed is the one-database
 * transaction that can store such a key with its rows, and LookUpKey later tells from the
 * databases whether a key was kept. The series inside the key is the state that ties presses
 * together: it is renewed as soon as a fate is known, and the new key must be made after that.
 */
#include <Varnik/PressSeries.h>

#include <Varnik/PressRecord.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>

#include <platform/DateTime.h>
#include <platform/Money.h>

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QUuid>

#include <memory>
#include <stdexcept>

namespace {

QString NewSeries()
{
    // Id128 gives 32 hex digits without braces or dashes, so a series holds no colon and a key
    // still splits into exactly three parts.
    return QUuid::createUuid().toString(QUuid::Id128);
}

} // namespace

QString PostingStandsText(const PostingThatStands& posting)
{
    const QString onBill =
        posting.billNo.isEmpty() ? QString() : QStringLiteral("记在账单%1上，").arg(posting.billNo);
    const QString what =
        posting.what.isEmpty() ? posting.kind + money::Format(posting.amount) + QStringLiteral("元") : posting.what;
    // One call fills all three places at once, so a percent sign inside a bill number or a text is
    // not taken for a placeholder. 押金, 10.00, 收取 and bill B1 give "押金10.00元已经收取，记在账单B1上，不需要重新收取。".
    return QStringLiteral("%1已经%2，%3不需要重新%2。").arg(what, posting.verb, onBill);
}

namespace {

// Only Posted and Void are final answers. A key still pending, or one that could not be read,
// becomes NotKnown, which makes Press refuse to post.
KeyFound Found(FencedKey fenced)
{
    switch (fenced) {
    case FencedKey::Posted: return KeyFound::Posted;
    case FencedKey::Void: return KeyFound::NotPosted;
    case FencedKey::Pending:
    case FencedKey::NotKnown: break;
    }
    return KeyFound::NotKnown;
}

// A two-database posting of `key`: a member side left pending finished or
// given up first, a key the journal does not hold fenced there.
KeyFound LookUpBoth(CADODatabase& main, CADODatabase& member, const QString& key)
{
    TwoDatabasePosting posting(main, member);
    // Twice at most: a member side whose commit was still under way lands
    // under the fence, and is then finished or given up as any other.
    for (int round = 0; round < 2; ++round) {
        // Recovery goes first, because the journal state read below is an answer only once a
        // half-done posting has been finished or given up.
        if (!posting.Recover(key))
            return KeyFound::Running;
        switch (posting.JournalState(key)) {
        case TwoDatabasePosting::Completed: return KeyFound::Posted;
        case TwoDatabasePosting::Undone: return KeyFound::NotPosted;
        case TwoDatabasePosting::Pending: return KeyFound::NotKnown;
        default: break;
        }
        // Reached when the journal gave none of the three states above. Posted or Void from the
        // fence ends the look-up; Pending means a member row turned up meanwhile, so the next
        // round recovers it.
        switch (FenceMemberPostingKey(member, key)) {
        case FencedKey::Posted: return KeyFound::Posted;
        case FencedKey::Void: return KeyFound::NotPosted;
        case FencedKey::NotKnown: return KeyFound::NotKnown;
        case FencedKey::Pending: break;
        }
    }
    // Still pending after the second round: the caller is told there is no answer yet, and the
    // press stays on record for another look-up.
    return KeyFound::NotKnown;
}

} // namespace

// A closed or null database gives NotKnown, not NotPosted, because NotPosted would let Press post
// again. A Both key needs the two databases open together.
KeyFound LookUpKey(CADODatabase* main, CADODatabase* member, const QString& key, KeyPlace place)
{
    const bool mainOpen = main && main->IsOpen();
    const bool memberOpen = member && member->IsOpen();
    try {
        switch (place) {
        case KeyPlace::Main: return mainOpen ? Found(FencePostingKey(*main, key)) : KeyFound::NotKnown;
        case KeyPlace::Member: return memberOpen ? Found(FenceMemberPostingKey(*member, key)) : KeyFound::NotKnown;
        case KeyPlace::Both: return mainOpen && memberOpen ? LookUpBoth(*main, *member, key) : KeyFound::NotKnown;
        }
    } catch (...) {
        // A data error, or a half-done posting whose undo is not covered: no answer yet.
    }
    return KeyFound::NotKnown;
}

// The key is recorded before the rows, so a key that is already kept refuses the posting before
// `write` runs. On a data error the key, not the error, decides whether the posting stands.
KeyedPosting PostKeyed(CADODatabase& db, KeyPlace place, const QString& key, const MemberMovement& moved,
                       const std::function<void()>& write)
{
    KeyedPosting result;
    bool reachedCommit = false;
    try {
        db.RunInTransaction([&] {
            // Cleared on entry, so that if the body is run more than once, a flag set by one run
            // does not speak for the next.
            reachedCommit = false;
            if (!key.isEmpty()) {
                if (place == KeyPlace::Member)
                    RecordMemberPostingKey(db, key, moved);
                else
                    RecordPostingKey(db, key);
            }
            write();
            // Set as the last step of the body: an error that arrives with this flag set came
            // after `write` had finished, so the commit may have gone out.
            reachedCommit = true;
        });
    } catch (const CAdoError& error) {
        result.failure = std::current_exception();
        result.text = error.Description();
        // Without a key there is nothing to read again, so the error itself is the result.
        if (key.isEmpty())
            return result;
        // Both halves are needed: a session lost before the body ended cannot have committed, and
        // another error at the commit is not a lost answer.
        const bool commitLost = reachedCommit && tablor::IsConnectionLost(error);
        bool found = false;
        if (commitLost && pressrecord::Announced(key)) {
            // The server may still be working on the lost commit (a stalled
            // disk outlasting the end of its session): a plain read cannot
            // see it, so the key is fenced and the commit lands first or never.
            // The press's next posting has a key of its own, or takes a
            // business key's fence over.
            const FencedKey fenced =
                place == KeyPlace::Member ? FenceMemberPostingKey(db, key) : FencePostingKey(db, key);
            // Neither state says whether the commit landed, so the outcome is reported as unknown
            // and the press stays on record.
            if (fenced == FencedKey::Pending || fenced == FencedKey::NotKnown) {
                result.text = tablor::ConnectionLostOutcomeUnknownText();
                result.outcomeUnknown = true;
                return result;
            }
            // What remains here is Posted or Void. Void means the lost commit can no longer land,
            // so it goes on as not found and ends as Failed with `outcomeUnknown` false.
            found = fenced == FencedKey::Posted;
        } else {
            try {
                // A plain read is used when the commit was not lost, or when no press under way
                // has written this key down.
                found = place == KeyPlace::Member ? MemberPostingKeyRecorded(db, key) : PostingKeyRecorded(db, key);
            } catch (const CAdoError&) {
                // If the key cannot be read either, only a lost commit leaves the outcome open.
                // For an earlier failure the first error and its text stand.
                if (commitLost) {
                    result.text = tablor::ConnectionLostOutcomeUnknownText();
                    result.outcomeUnknown = true;
                }
                return result;
            }
        }
        if (found) {
            result.failure = nullptr;
            result.text.clear();
            // The flag tells whose posting was found. Set, it is this call's own commit whose
            // answer was lost; not set, the key was there before and this call wrote nothing.
            result.end = reachedCommit ? KeyedPosting::End::Posted : KeyedPosting::End::AlreadyPosted;
            return result;
        }
        // Read again, nothing of it was kept.
        if (tablor::IsConnectionLost(error))
            result.text = tablor::ConnectionLostText();
        return result;
    } catch (...) {
        // Something other than a data error, such as an exception from `write`: the key is not
        // read again, `text` stays empty and the caller finds the exception in `failure`.
        result.failure = std::current_exception();
        return result;
    }
    result.end = KeyedPosting::End::Posted;
    return result;
}

// Text("bill", "B1") adds "bill=2:B1;". The length counts UTF-16 units, so a value that itself
// holds "=" or ";" cannot pass for another field. Digests of this text are kept on disk, so a
// changed format would make the same content look different from a press recorded earlier.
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

// Whole cents keep the text free of floating-point formatting: 500.00 under "amount" adds
// "amount=5:50000;".
PressContent& PressContent::Amount(const char* name, double value)
{
    return Count(name, money::ToCents(value));
}

PressContent& PressContent::Count(const char* name, qint64 value)
{
    return Text(name, QString::number(value));
}

// The count marks where the list ends: List("line", {"a", "bc"}) adds
// "line=1:2;line=1:a;line=2:bc;", and an empty list still adds "line=1:0;". Item order counts, so
// the same items in another order are other content.
PressContent& PressContent::List(const char* name, const QStringList& items)
{
    Count(name, items.size());
    for (const QString& item : items)
        Text(name, item);
    return *this;
}

QString PressContent::Digest() const
{
    // Every UTF-16 unit as it is, an unpaired surrogate too (a text made
    // UTF-8 would turn each into the same replacement).
    QByteArray units;
    units.reserve(m_text.size() * 2);
    // Low byte first, written out by hand, so the digest is the same whatever the machine's byte
    // order: "A" gives the bytes 41 00.
    for (const QChar unit : m_text) {
        units.append(char(unit.unicode() & 0xFF));
        units.append(char(unit.unicode() >> 8));
    }
    const QByteArray hash = QCryptographicHash::hash(units, QCryptographicHash::Blake2b_256);
    // The first 32 of the 64 hex digits, that is 128 bits, which keeps the key within its length
    // limit.
    return QString::fromLatin1(hash.toHex().left(32));
}

namespace {

// What a posting was, as it is told beside another: "会员80001的会员冲值500.00元（账单B1）".
QString Described(const PostingThatStands& posting)
{
    QString text = posting.whose.isEmpty() ? QString() : posting.whose + QStringLiteral("的");
    text += posting.what.isEmpty() ? posting.kind + money::Format(posting.amount) + QStringLiteral("元") : posting.what;
    if (!posting.billNo.isEmpty())
        text += QStringLiteral("（账单%1）").arg(posting.billNo);
    return text;
}

} // namespace

QString EarlierPressStandsText(const PostingThatStands& earlier)
{
    return QStringLiteral("上次不能确定是否保存的%1已经%2。").arg(Described(earlier), earlier.verb);
}

QString SamePressNotTakenText(const PostingThatStands& earlier, const QDateTime& pressedAt)
{
    // An invalid time drops the whole bracket, so the sentence still reads well without it.
    const QString when = pressedAt.isValid()
                             ? QStringLiteral("（操作时间%1）").arg(platform::FormatDateTime(pressedAt))
                             : QString();
    return QStringLiteral("上次不能确定是否保存的%1已经%2%3。这次没有记账。如果这是另一笔，请再操作一次。")
        .arg(Described(earlier), earlier.verb, when);
}

QString PressTakenBesideText(const PostingThatStands& earlier, const PostingThatStands& now)
{
    return EarlierPressStandsText(earlier)
           + QStringLiteral("这次的%1也已经%2。").arg(Described(now), now.verb);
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

QString EarlierPressNotLookedUpText(const std::optional<PostingThatStands>& earlier)
{
    // An entry that was read but names neither a kind nor a `what` could not be described to the
    // desk, so it gets the text of a damaged record.
    if (earlier && (!earlier->kind.isEmpty() || !earlier->what.isEmpty()))
        return QStringLiteral("上次不能确定是否保存的%1查不到结果：本机的记录看不出它记在哪个数据库。这次没有记账。"
                              "请先核对它是否已经保存，再操作一次；以后不会再提示这条记录。")
            .arg(Described(*earlier));
    return QStringLiteral("上次不能确定是否保存的一次操作查不到结果：本机的记录已经损坏，看不出是什么操作。这次没有记账。"
                          "请先核对上次的操作是否已经保存，再操作一次；以后不会再提示这条记录。");
}

QString DatabasesNotKnownText()
{
    return QStringLiteral("现在读不到数据库的标识，这次没有记账。请检查网络和数据库服务器后再操作一次"
                          "（数据库还没有在数据库更新中更新过的，请先更新）。");
}

QString PostingRunningText()
{
    return QStringLiteral("另一台工作站正在处理同一笔款项，这次没有记账，请稍后再试");
}

// Series and instance start as two different GUIDs. The instance stays for the life of the object
// and is what the record keeps as the presser, while the series changes with Renew.
PressSeries::PressSeries(QString kind)
    : m_kind(std::move(kind))
    , m_series(NewSeries())
    , m_instance(NewSeries())
{
    // Letters alone keep the colon out of the key's first part and the dash out of the kind in the
    // record's file names.
    static const QRegularExpression letters(QStringLiteral("^[A-Za-z]{1,16}$"));
    if (!letters.match(m_kind).hasMatch())
        throw std::logic_error("a press series' kind is 1 to 16 ASCII letters");
}

QString PressSeries::KeyOf(const PressContent& content) const
{
    return m_kind + QLatin1Char(':') + m_series + QLatin1Char(':') + content.Digest();
}

// Leaves the instance alone, so this dialog still knows its earlier presses as its own. Without a
// new series, the same content pressed after a NotPosted look-up would get the key that was just
// fenced.
void PressSeries::Renew()
{
    m_series = NewSeries();
}

bool PressSeries::OutcomeUnknown() const
{
    // Asks the record, not this object, so it can be true for a press made by another dialog or
    // before a restart.
    return pressrecord::HasEarlier(m_kind);
}

namespace {

// Whether the earlier press recorded its own key (its kind, a series and
// its content), not a key one business event owns (a bill's settlement),
// which a second press can never post again.
bool PressedUnderItsOwnKey(const pressrecord::RecordedPress& was)
{
    // The series part is only checked for being present: it is the renewable series, while the
    // record's `series` field holds the instance, so the two are not expected to match.
    const QStringList parts = was.key.split(QLatin1Char(':'));
    return parts.size() == 3 && parts[0] == was.kind && !parts[1].isEmpty() && parts[2] == was.digest;
}

// When the posting that keeps `key` was made, as its database wrote it;
// invalid when that cannot be read (the time is then left out of the text).
QDateTime PressedAt(CADODatabase* main, CADODatabase* member, const QString& key, KeyPlace place)
{
    try {
        std::unique_ptr<CADORecordset> rs;
        // The main database finds the decision by the key's token, the member journal by the key
        // itself. A Both key is read from the member journal too, where its row is.
        if (place == KeyPlace::Main) {
            if (main && main->IsOpen())
                rs.reset(main->Query(QStringLiteral("select dtDecided from tbl_jz_Posting where strPostingToken=?"),
                                     {PostingKeyToken(key)}));
        } else if (member && member->IsOpen()) {
            rs.reset(member->Query(QStringLiteral("select dtCreated from tbl_Member_Posting where strPostingKey=?"),
                                   {key}));
        }
        if (rs && !rs->IsEOF())
            return rs->FieldODT(0);
    } catch (...) {
    }
    return {};
}

} // namespace

// The order is fixed: database identities, earlier presses, unreadable entries, look-ups, then the
// posting. Each return before `post` is called leaves this press with nothing posted.
PressAnswer PressSeries::Press(CADODatabase* main, CADODatabase* member, const PressContent& content,
                               const PostingThatStands& stands,
                               const std::function<PressEnd(const QString& key)>& post)
{
    PressAnswer answer;
    const QString digest = content.Digest();
    pressrecord::Databases databases;
    try {
        databases = pressrecord::DatabasesOf(main, member);
    } catch (const CAdoError&) {
        answer.step = PressAnswer::Step::EarlierNotKnown;
        answer.told = DatabasesNotKnownText();
        return answer;
    }
    // The returned entries hold their look-up locks until this function ends, so another look-up
    // of the same presses waits its turn even while this one posts.
    pressrecord::EarlierPresses earlier = pressrecord::FindEarlier(m_kind, databases);
    switch (earlier.state) {
    case pressrecord::EarlierPresses::State::Found: break;
    case pressrecord::EarlierPresses::State::BeingChecked:
        answer.step = PressAnswer::Step::EarlierNotKnown;
        answer.told = PreviousOutcomeUnknownText();
        return answer;
    case pressrecord::EarlierPresses::State::Unusable:
        answer.step = PressAnswer::Step::EarlierNotKnown;
        answer.told = pressrecord::UnusableText(earlier.unusable);
        return answer;
    }
    // An entry no look-up can read is told, never skipped, then set aside,
    // so the next press of the kind posts.
    if (!earlier.unreadable.empty()) {
        QStringList told;
        for (pressrecord::EarlierPress& entry : earlier.unreadable) {
            // The text is taken before the entry is set aside, and all such entries are told
            // together, one to a line.
            told << EarlierPressNotLookedUpText(entry.Readable() ? std::optional(entry.Press().stands) : std::nullopt);
            entry.SetAside();
        }
        answer.step = PressAnswer::Step::EarlierNotKnown;
        answer.told = told.join(QLatin1Char('\n'));
        return answer;
    }
    // An earlier press of other content from a dialog opened since, found
    // standing: told with what this press does.
    std::optional<PostingThatStands> standsBeside;
    bool notKept = false;
    for (pressrecord::EarlierPress& press : earlier.presses) {
        const pressrecord::RecordedPress& was = press.Press();
        // Oldest first. A return inside the loop leaves the presses not yet reached on record, for
        // the next press to look up.
        switch (LookUpKey(main, member, was.key, was.place)) {
        case KeyFound::NotKnown:
            answer.step = PressAnswer::Step::EarlierNotKnown;
            answer.told = PreviousOutcomeUnknownText();
            return answer;
        case KeyFound::Running:
            answer.step = PressAnswer::Step::EarlierNotKnown;
            answer.told = PostingRunningText();
            return answer;
        case KeyFound::Posted:
            // Struck out and renewed before the cases below, since each of them, whether it
            // returns or goes on, has its answer.
            press.WriteOff();
            Renew();
            // Dialog A lost the answer for 500.00 and dialog B now enters the same 500.00: B is
            // told and takes nothing. The entry is struck out by now, so B's next press finds no
            // earlier one and posts.
            if (was.digest == digest && was.series != m_instance && PressedUnderItsOwnKey(was)) {
                // The same posting entered again, or another one: the cashier decides, by pressing again.
                answer.step = PressAnswer::Step::SameNotTaken;
                answer.told = SamePressNotTakenText(was.stands, PressedAt(main, member, was.key, was.place));
                return answer;
            }
            // Same content from this same dialog, or under a key that one business event owns: the
            // earlier posting is the answer to this press.
            if (was.digest == digest) {
                answer.step = PressAnswer::Step::EarlierStands;
                answer.told = PostingStandsText(was.stands);
                return answer;
            }
            // This dialog pressed 500.00, and the cashier then changed it to 300.00: the 500.00
            // stands and the 300.00 is not posted until pressed again.
            if (was.series == m_instance) {
                answer.step = PressAnswer::Step::ChangedNotTaken;
                answer.told = PostingStandsText(was.stands) + QLatin1Char('\n') + ChangedPressNotTakenText();
                return answer;
            }
            standsBeside = was.stands;
            break;
        case KeyFound::NotPosted:
            press.WriteOff();
            // The look-up fenced the old key, so this press needs a new series to be able to post.
            Renew();
            notKept = true;
            break;
        }
    }

    // Made only after the loop, as a look-up may have renewed the series; a key made earlier could
    // be one that was just fenced.
    const QString key = KeyOf(content);
    // Must exist before `post` runs, so that the posting can announce its key to it. Main is only
    // a starting value: the announcement brings the real place. If `post` throws, its destructor
    // leaves what was written for a later look-up.
    pressrecord::PressUnderWay underWay({m_kind, key, KeyPlace::Main, digest, m_instance, databases, stands});
    const PressEnd end = post(key);
    answer.fate = end.fate;
    QString unkept;
    if (end.fate == PressFate::Unknown) {
        pressrecord::Unusable unusable;
        // An empty `end.key` means the posting used the press's own key; otherwise the key it
        // really recorded is kept, since that is the one a look-up must find.
        if (!underWay.KeepUnknown(end.key.isEmpty() ? key : end.key, end.place, unusable))
            unkept = pressrecord::UnknownNotKeptText(unusable);
    } else {
        // Posted, already posted and not posted are all known fates, so the entry goes and the
        // next press gets a fresh key. An unknown fate skips both steps.
        underWay.WriteOff();
        Renew();
    }
    if (standsBeside)
        answer.told = end.fate == PressFate::Posted ? PressTakenBesideText(*standsBeside, stands)
                                                    : EarlierPressStandsText(*standsBeside);
    else if (notKept)
        answer.told = EarlierPressNotKeptText();
    // Added on a line of its own after whatever is told of the earlier press, so neither message
    // replaces the other.
    if (!unkept.isEmpty())
        answer.told += (answer.told.isEmpty() ? QString() : QStringLiteral("\n")) + unkept;
    return answer;
}
