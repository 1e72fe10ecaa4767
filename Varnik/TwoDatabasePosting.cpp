#include <Varnik/TwoDatabasePosting.h>

#include <Varnik/PressRecord.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>
#include <Tablor/BusyWait.h>
#include <Tablor/SessionLock.h>

#include <platform/Gbk.h>
#include <platform/Money.h>

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <optional>

namespace {

constexpr int kRowsTextSize = 1000; // tbl_Member_Posting.strRows
constexpr int kPointsBackTextSize = 2000; // tbl_Member_Posting.strPointsBack, GBK bytes

// The points taken back from other members as the journal keeps them: a
// JSON array of [number, points], since a member number may hold any
// character; empty for none.
using PointsBackList = std::vector<std::pair<QString, double>>;

QString PointsBackText(const PointsBackList& taken)
{
    if (taken.empty())
        return QString();
    QJsonArray list;
    for (const auto& [number, points] : taken)
        list.append(QJsonArray{number, points});
    return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

PointsBackList PointsBackFromText(const QString& text)
{
    PointsBackList taken;
    if (text.isEmpty())
        return taken;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isArray())
        throw CAdoError(QStringLiteral("Posting journal points text \"%1\" cannot be read.").arg(text));
    for (const QJsonValue& entry : document.array()) {
        const QJsonArray pair = entry.toArray();
        if (pair.size() != 2 || !pair[0].isString() || !pair[1].isDouble())
            throw CAdoError(QStringLiteral("Posting journal points text \"%1\" cannot be read.").arg(text));
        taken.emplace_back(pair[0].toString(), pair[1].toDouble());
    }
    return taken;
}

// The window change as the journal keeps it: "was from|was to|from|to",
// each "yyyy-MM-dd HH:mm:ss" (an empty part for NULL); empty without one.
QString DateText(const QDateTime& moment)
{
    return moment.isValid() ? moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

QVariant DateValue(const QString& text)
{
    if (text.isEmpty())
        return QVariant(QMetaType(QMetaType::QDateTime));
    return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

bool IsPlainIdentifier(const QString& name)
{
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return identifier.match(name).hasMatch();
}

// The member side refused before anything was written.
enum class MemberRefusal { Missing, Insufficient };
// Another attempt of the key holds its journal row.
struct KeyTaken {};
// Giving an attempt up would take the member below zero.
struct ShortfallFound {
    PostingShortfall shortfall;
};

// When a journal row's credits are given (nCreditLater): rows of the first
// kind gave them in the member transaction; the second gave them on
// completion but moved the month-card window at once; rows written now
// move the window on completion too.
enum class CreditTime { AtOnce = 0, OnCompletion = 1, WithWindow = 2 };

// The window as a member row holds it: a NULL or default date is none.
QDateTime StoredWindowEnd(CADORecordset& rs, int column)
{
    const QDateTime moment = rs.FieldODT(column);
    return moment == CADORecordset::DefaultDate() ? QDateTime() : moment;
}

// The session lock an attempt holds while it runs.
QString AttemptLockName(const QString& token)
{
    return QStringLiteral("posting:") + token;
}

// The part of a change taken in the member transaction (debits) and the
// part given on completion (credits).
double Debit(double change) { return change < 0.0 ? change : 0.0; }
double Credit(double change) { return change > 0.0 ? change : 0.0; }
int Debit(int change) { return change < 0 ? change : 0; }
int Credit(int change) { return change > 0 ? change : 0; }

// Releases the attempt's session lock however the posting ends.
class HeldSessionLock {
public:
    HeldSessionLock(CADODatabase& db, QString name)
        : m_db(db)
        , m_name(std::move(name))
    {
    }
    ~HeldSessionLock()
    {
        try {
            tablor::ReleaseSessionLock(m_db, m_name);
        } catch (...) {
            // The lock ends with the session at the latest.
        }
    }
    HeldSessionLock(const HeldSessionLock&) = delete;
    HeldSessionLock& operator=(const HeldSessionLock&) = delete;

private:
    CADODatabase& m_db;
    QString m_name;
};

using tablor::Execute;

// `failure` of a posting found to have kept nothing: a session lost under
// it, which could not tell, is told as that; anything else as it is.
std::exception_ptr NothingKept(const std::exception_ptr& failure)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const CAdoError& error) {
        if (tablor::IsConnectionLost(error))
            return std::make_exception_ptr(CAdoError(tablor::ConnectionLostText(), error.SqlState()));
    } catch (...) {
    }
    return failure;
}

// `failure` of a member side whose journal could not be read back: a data
// error is told as a lost session whose outcome is not known; a step's own
// refusal, which rolled the member transaction back, stays as it is.
std::exception_ptr OutcomeNotKnown(const std::exception_ptr& failure)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const CAdoError&) {
        return std::make_exception_ptr(
            CAdoError(tablor::ConnectionLostOutcomeUnknownText(), QStringLiteral("08006")));
    } catch (...) {
    }
    return failure;
}

} // namespace

void PostingRows::Add(const QString& table, const QString& keyColumn, int key)
{
    if (!IsPlainIdentifier(table) || !IsPlainIdentifier(keyColumn))
        throw CAdoError(QStringLiteral("Posting row %1.%2 is no plain name.").arg(table, keyColumn));
    m_rows.push_back({table, keyColumn, key});
}

QString PostingRows::Text() const
{
    QStringList parts;
    for (const Row& row : m_rows)
        parts << QStringLiteral("%1:%2:%3").arg(row.table, row.keyColumn).arg(row.key);
    return parts.join(QLatin1Char(';'));
}

PostingRows PostingRows::FromText(const QString& text)
{
    PostingRows rows;
    for (const QString& part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList fields = part.split(QLatin1Char(':'));
        bool ok = false;
        const int key = fields.size() == 3 ? fields[2].toInt(&ok) : 0;
        if (!ok)
            throw CAdoError(QStringLiteral("Posting journal row text \"%1\" cannot be read.").arg(part));
        rows.Add(fields[0], fields[1], key);
    }
    return rows;
}

struct TwoDatabasePosting::Attempt {
    QString key;
    QString token;
    int state = Pending;
    QString memberNumber;
    double storedValue = 0.0;
    double points = 0.0;
    double virtualValue = 0.0;
    int uses = 0;
    QString window;
    QString rows;
    QString pointsBack; // PointsBackText
    CreditTime creditLater = CreditTime::WithWindow;
    bool cardWritten = false;
    double cardRemain = 0.0;
    double cardPoints = 0.0;
};

TwoDatabasePosting::TwoDatabasePosting(CADODatabase& main, CADODatabase& member)
    : m_main(main)
    , m_member(member)
{
}

bool TwoDatabasePosting::FindAttempt(const QString& key, Attempt& attempt)
{
    // A plain read, outside any transaction; an engine error passes on.
    const std::unique_ptr<CADORecordset> rs(
        m_member.Query(QStringLiteral("select * from tbl_Member_Posting where strPostingKey=?"), {key}));
    if (!rs || rs->IsEOF())
        return false;
    attempt.key = key;
    attempt.token = rs->FieldString(QStringLiteral("strPostingToken"));
    attempt.state = rs->FieldInt(QStringLiteral("nState"));
    attempt.memberNumber = rs->FieldString(QStringLiteral("strMemberNumber"));
    attempt.storedValue = rs->FieldFloat(QStringLiteral("fRemainChange"));
    attempt.points = rs->FieldFloat(QStringLiteral("fIntegralChange"));
    attempt.virtualValue = rs->FieldFloat(QStringLiteral("fxnczChange"));
    attempt.uses = rs->FieldInt(QStringLiteral("nUsesChange"));
    attempt.window = rs->FieldString(QStringLiteral("strWindowChange"));
    attempt.rows = rs->FieldString(QStringLiteral("strRows"));
    attempt.pointsBack = rs->FieldString(QStringLiteral("strPointsBack"));
    const int creditTime = rs->FieldInt(QStringLiteral("nCreditLater"));
    attempt.creditLater = creditTime >= int(CreditTime::WithWindow) ? CreditTime::WithWindow
                          : creditTime == int(CreditTime::OnCompletion) ? CreditTime::OnCompletion
                                                                        : CreditTime::AtOnce;
    attempt.cardWritten = rs->FieldInt(QStringLiteral("nCardWritten")) != 0;
    attempt.cardRemain = rs->FieldFloat(QStringLiteral("fCardRemain"));
    attempt.cardPoints = rs->FieldFloat(QStringLiteral("fCardIntegral"));
    return true;
}

bool TwoDatabasePosting::RetakeLock(const Attempt& attempt)
{
    const QString lock = AttemptLockName(attempt.token);
    return tablor::HoldsSessionLock(m_member, lock) || tablor::WaitSessionLock(m_member, lock);
}

int TwoDatabasePosting::JournalState(const QString& key)
{
    Attempt attempt;
    return FindAttempt(key, attempt) ? attempt.state : -1;
}

bool TwoDatabasePosting::DecisionRecorded(const QString& token)
{
    try {
        const std::unique_ptr<CADORecordset> rs(
            m_main.Query(QStringLiteral("select nCommitted from tbl_jz_Posting where strPostingToken=?"), {token}));
        return rs && !rs->IsEOF();
    } catch (const CAdoError&) {
        return false;
    }
}

TwoDatabasePosting::Decision TwoDatabasePosting::DecideOrGiveUp(const Attempt& attempt)
{
    const QString read = QStringLiteral("select nCommitted from tbl_jz_Posting where strPostingToken=?");
    int committed = 0;
    bool ours = false;
    try {
        m_main.RunInTransaction([&] {
            CADORecordset rs(&m_main);
            rs.Open(read, {attempt.token});
            ours = rs.IsEOF();
            if (!ours) {
                committed = rs.FieldInt(0);
                return;
            }
            committed = 0;
            Execute(m_main,
                    QStringLiteral("insert into tbl_jz_Posting (strPostingToken, strPostingKey, nCommitted, dtDecided) "
                                   "values (?, ?, 0, GetDate())"),
                    {attempt.token, attempt.key});
        });
    } catch (const CAdoError& error) {
        // The attempt itself (or another give-up) may have written the
        // decision meanwhile, and the key refused ours: that decision stands.
        // Read again after a session lost under this give-up's own insert
        // or commit (none found before it), a give-up found is this one's:
        // nobody else decides an attempt whose lock is held here.
        const bool wasInserting = ours;
        const std::unique_ptr<CADORecordset> rs(m_main.Query(read, {attempt.token}));
        if (!rs || rs->IsEOF())
            throw;
        committed = rs->FieldInt(0);
        ours = committed == 0 && wasInserting && tablor::IsConnectionLost(error);
    }
    if (committed == 1)
        return Decision::Happened;
    return ours ? Decision::GivenUp : Decision::GivenUpElsewhere;
}

void TwoDatabasePosting::MarkCompleted(const Attempt& attempt)
{
    m_member.RunInTransaction([&] {
        const long claimed = Execute(m_member,
                                     QStringLiteral("update tbl_Member_Posting set nState=?, dtFinished=GetDate() "
                                                    "where strPostingToken=? and nState=?"),
                                     {int(Completed), attempt.token, int(Pending)});
        if (claimed != 1 || attempt.creditLater == CreditTime::AtOnce)
            return;
        const double stored = Credit(attempt.storedValue);
        const double points = Credit(attempt.points);
        const double virtualValue = Credit(attempt.virtualValue);
        const int uses = Credit(attempt.uses);
        if (stored != 0.0 || points != 0.0 || virtualValue != 0.0 || uses != 0)
            Execute(m_member,
                    QStringLiteral("update tbl_Member_Manage set fRemainMoney=coalesce(fRemainMoney,0)+?,"
                                   "fIntegral=coalesce(fIntegral,0)+?,fxncz=coalesce(fxncz,0)+?,"
                                   "nyxcs=coalesce(nyxcs,0)+? where strMemberNumber=?"),
                    {stored, points, virtualValue, uses, attempt.memberNumber});
        if (attempt.creditLater == CreditTime::WithWindow)
            MoveWindow(attempt);
    });
}

void TwoDatabasePosting::MoveWindow(const Attempt& attempt)
{
    const QStringList window = attempt.window.split(QLatin1Char('|'));
    if (window.size() != 4)
        return;
    // Holds the row, so the window read is the one replaced.
    if (Execute(m_member, QStringLiteral("update tbl_Member_Manage set Dateyxks=Dateyxks where strMemberNumber=?"),
                {attempt.memberNumber})
        < 1)
        return;
    CADORecordset current(&m_member);
    current.Open(QStringLiteral("select Dateyxks,Dateyxjs from tbl_Member_Manage where strMemberNumber=?"),
                 {attempt.memberNumber});
    if (current.IsEOF())
        return;
    const QDateTime standingFrom = StoredWindowEnd(current, 0);
    const QDateTime standingTo = StoredWindowEnd(current, 1);
    QDateTime from = DateValue(window[2]).toDateTime();
    QDateTime to = DateValue(window[3]).toDateTime();
    if (DateText(standingFrom) != window[0] || DateText(standingTo) != window[1]) {
        // Another posting decided a window meanwhile: it keeps what it gave.
        if (standingFrom.isValid() && (!from.isValid() || standingFrom < from))
            from = standingFrom;
        if (standingTo.isValid() && (!to.isValid() || standingTo > to))
            to = standingTo;
    }
    Execute(m_member, QStringLiteral("update tbl_Member_Manage set Dateyxks=?,Dateyxjs=? where strMemberNumber=?"),
            {from.isValid() ? QVariant(from) : DateValue(QString()), to.isValid() ? QVariant(to) : DateValue(QString()),
             attempt.memberNumber});
}

bool TwoDatabasePosting::UndoMemberSide(const Attempt& attempt, bool itself)
{
    const PostingRows rows = PostingRows::FromText(attempt.rows);
    const PointsBackList pointsBack = PointsBackFromText(attempt.pointsBack);
    // What the member transaction changed: the debits, and with rows of
    // before credits waited for the decision, the credits too.
    const auto applied = [&](auto change) {
        return attempt.creditLater != CreditTime::AtOnce ? Debit(change) : change;
    };
    const double stored = applied(attempt.storedValue);
    const double points = applied(attempt.points);
    const double virtualValue = applied(attempt.virtualValue);
    const int uses = applied(attempt.uses);
    bool undone = false;
    m_member.RunInTransaction([&] {
        // Only while the attempt is still pending with this token, so an
        // undo never runs twice.
        const long claimed = Execute(m_member,
                                     QStringLiteral("update tbl_Member_Posting set nState=?, dtFinished=GetDate() "
                                                    "where strPostingToken=? and nState=?"),
                                     {int(Undone), attempt.token, int(Pending)});
        undone = claimed == 1;
        if (!undone)
            return;
        // Taking back a credit never goes below zero: the guard covers each
        // amount taken back (a cent's tolerance for float columns).
        QString sql = QStringLiteral("update tbl_Member_Manage set fRemainMoney=coalesce(fRemainMoney,0)-?,"
                                     "fIntegral=coalesce(fIntegral,0)-?,fxncz=coalesce(fxncz,0)-?,nyxcs=coalesce(nyxcs,0)-? "
                                     "where strMemberNumber=?");
        QVariantList params{stored, points, virtualValue, uses, attempt.memberNumber};
        const auto guard = [&](const char* column, double takenBack) {
            if (takenBack <= 0.0)
                return;
            sql += QStringLiteral(" and coalesce(%1,0)>=?").arg(QLatin1String(column));
            params << takenBack - 0.005;
        };
        guard("fRemainMoney", stored);
        guard("fIntegral", points);
        guard("fxncz", virtualValue);
        if (uses > 0) {
            sql += QStringLiteral(" and coalesce(nyxcs,0)>=?");
            params << uses;
        }
        if (Execute(m_member, sql, params) < 1) {
            CADORecordset current(&m_member);
            current.Open(QStringLiteral("select fRemainMoney,fIntegral,fxncz,nyxcs from tbl_Member_Manage "
                                        "where strMemberNumber=?"),
                         {attempt.memberNumber});
            if (!current.IsEOF()) {
                PostingShortfall shortfall;
                shortfall.key = attempt.key;
                shortfall.memberNumber = attempt.memberNumber;
                const auto missing = [](double have, double takenBack) {
                    return takenBack > 0.0 ? std::max(0.0, money::RoundCents(takenBack - have)) : 0.0;
                };
                shortfall.storedValue = missing(current.FieldFloat(0), stored);
                shortfall.points = missing(current.FieldFloat(1), points);
                shortfall.virtualValue = missing(current.FieldFloat(2), virtualValue);
                shortfall.uses = uses > 0 ? std::max(0, uses - current.FieldInt(3)) : 0;
                // Rolls the claim back: the attempt stays pending.
                throw ShortfallFound{shortfall};
            }
            // The member is gone: nothing of theirs to take back.
        }
        // Points taken from other members go back to them; one gone meanwhile gets nothing.
        for (const auto& [number, taken] : pointsBack)
            Execute(m_member,
                    QStringLiteral("update tbl_Member_Manage set fIntegral=coalesce(fIntegral,0)+? "
                                   "where strMemberNumber=?"),
                    {taken, number});
        const QStringList window = attempt.window.split(QLatin1Char('|'));
        if (attempt.creditLater != CreditTime::WithWindow && window.size() == 4) {
            // Only while the posting's window still stands: a later top-up keeps its own.
            Execute(m_member,
                    QStringLiteral("update tbl_Member_Manage set Dateyxks=?,Dateyxjs=? where strMemberNumber=? "
                                   "and Dateyxks=? and Dateyxjs=?"),
                    {DateValue(window[0]), DateValue(window[1]), attempt.memberNumber, DateValue(window[2]),
                     DateValue(window[3])});
        }
        for (const PostingRows::Row& row : rows.Rows())
            Execute(m_member, QStringLiteral("delete from %1 where %2=?").arg(row.table, row.keyColumn), {row.key});
        // The card may hold what the attempt gave it; only its own Post can put it back.
        if (attempt.cardWritten && !itself)
            MarkCardForRewrite(m_member, attempt.memberNumber, attempt.key, attempt.cardRemain, attempt.cardPoints);
    });
    return undone;
}

TwoDatabasePosting::Decision TwoDatabasePosting::Resolve(const Attempt& attempt, bool itself, bool notCommitted,
                                                         std::optional<Decision>* decided)
{
    // An attempt of this very Post whose main transaction surely never
    // committed cannot have happened (nobody else decides it happened): it
    // is given up without the main database, which may be the one held.
    // Found undone already, another workstation gave it up first.
    if (notCommitted) {
        if (decided)
            *decided = Decision::GivenUp;
        return UndoMemberSide(attempt, itself) ? Decision::GivenUp : Decision::GivenUpElsewhere;
    }
    const Decision decision = DecideOrGiveUp(attempt);
    if (decided)
        *decided = decision;
    if (decision == Decision::Happened) {
        try {
            MarkCompleted(attempt);
        } catch (const CAdoError&) {
            // Stays pending; the next recovery finds the decision again.
        }
        return decision;
    }
    UndoMemberSide(attempt, itself);
    return decision;
}

TwoDatabasePosting::AttemptEnd TwoDatabasePosting::EndOf(const Attempt& attempt)
{
    try {
        // A decision that it was posted stands, whatever the journal says yet.
        const std::unique_ptr<CADORecordset> decision(m_main.Query(
            QStringLiteral("select nCommitted from tbl_jz_Posting where strPostingToken=?"), {attempt.token}));
        if (decision && !decision->IsEOF() && decision->FieldInt(0) == 1) {
            try {
                MarkCompleted(attempt);
            } catch (const CAdoError&) {
                // Stays pending; the next recovery finds the decision again.
            }
            return AttemptEnd::Happened;
        }
    } catch (const CAdoError&) {
    }
    try {
        Attempt now;
        if (!FindAttempt(attempt.key, now))
            return AttemptEnd::Pending;
        if (now.token != attempt.token)
            return AttemptEnd::TakenOver;
        if (now.state == Completed)
            return AttemptEnd::Happened;
        if (now.state == Undone)
            return AttemptEnd::Undone;
    } catch (const CAdoError&) {
    }
    return AttemptEnd::Pending;
}

bool TwoDatabasePosting::Recover(const QString& key)
{
    bool exists = false;
    Attempt last;
    try {
        return ResolveKey(key, exists, last) != KeyState::Running;
    } catch (const ShortfallFound&) {
        // Stays pending; posting the key reports it.
        return true;
    }
}

std::vector<PostingShortfall> TwoDatabasePosting::RecoverPending(const QString& memberNumber)
{
    try {
        return Sweep(memberNumber);
    } catch (const CAdoError&) {
        return {};
    }
}

std::vector<PostingShortfall> TwoDatabasePosting::RecoverMember(const QString& memberNumber)
{
    return Sweep(memberNumber);
}

TwoDatabasePosting::Found TwoDatabasePosting::ResolveUnderLock(const QString& key, const QString& token, bool wait,
                                                               Decision& decision)
{
    const QString lock = AttemptLockName(token);
    if (!(wait ? tablor::WaitSessionLock(m_member, lock) : tablor::TrySessionLock(m_member, lock)))
        return Found::Running;
    const HeldSessionLock held(m_member, lock);
    // Read again under the lock: the attempt may have ended meanwhile.
    Attempt attempt;
    if (!FindAttempt(key, attempt) || attempt.state != Pending || attempt.token != token)
        return Found::Ended;
    decision = Resolve(attempt);
    return Found::Decided;
}

TwoDatabasePosting::KeyState TwoDatabasePosting::ResolveKey(const QString& key, bool& exists, Attempt& last)
{
    // Each round waits for one attempt of the key to end; a key taken over
    // again and again by other workstations is left running after a few.
    constexpr int kRounds = 8;
    for (int round = 0; round < kRounds; ++round) {
        last = Attempt();
        exists = false;
        exists = FindAttempt(key, last);
        if (!exists || last.state == Undone)
            return KeyState::Free;
        if (last.state == Completed)
            return KeyState::Completed;
        Decision decision = Decision::GivenUp;
        const Found found = ResolveUnderLock(key, last.token, true, decision);
        if (found == Found::Running)
            return KeyState::Running;
        if (found == Found::Decided && decision == Decision::Happened)
            return KeyState::Completed;
    }
    return KeyState::Running;
}

std::vector<PostingShortfall> TwoDatabasePosting::Sweep(const QString& memberNumber)
{
    std::vector<PostingShortfall> shortfalls;
    std::vector<std::pair<QString, QString>> pending; // key, token
    {
        QString sql = QStringLiteral("select strPostingKey,strPostingToken from tbl_Member_Posting where nState=?");
        QVariantList params{int(Pending)};
        if (!memberNumber.isEmpty()) {
            sql += QStringLiteral(" and strMemberNumber=?");
            params << memberNumber;
        }
        sql += QStringLiteral(" order by nPostingID");
        const std::unique_ptr<CADORecordset> rs(m_member.Query(sql, params));
        for (; rs && !rs->IsEOF(); rs->MoveNext())
            pending.emplace_back(rs->FieldString(0), rs->FieldString(1));
    }
    for (const auto& [key, token] : pending) {
        try {
            // One running on some workstation is left to it.
            Decision decision = Decision::GivenUp;
            ResolveUnderLock(key, token, false, decision);
        } catch (const ShortfallFound& found) {
            shortfalls.push_back(found.shortfall);
        } catch (const CAdoError&) {
        }
    }
    return shortfalls;
}

QString TwoDatabasePosting::TakeOthersPoints(const TwoDatabasePostingSteps& steps)
{
    std::vector<PointsTaken> taken;
    PointsBackList kept;
    for (const PointsBack& back : steps.pointsBack) {
        PointsTaken& entry = taken.emplace_back(
            PointsTaken{back.memberNumber, money::RoundCents(std::max(0.0, back.points)), 0.0, false});
        if (!money::IsPositive(entry.asked))
            continue;
        // Holds the row, so the points read are the points taken from.
        if (Execute(m_member, QStringLiteral("update tbl_Member_Manage set fIntegral=fIntegral where strMemberNumber=?"),
                    {entry.memberNumber})
            < 1) {
            entry.memberGone = true;
            continue;
        }
        CADORecordset held(&m_member);
        held.Open(QStringLiteral("select fIntegral from tbl_Member_Manage where strMemberNumber=?"),
                  {entry.memberNumber});
        const qint64 there = held.IsEOF() ? 0 : std::max<qint64>(0, money::ToCents(held.FieldFloat(0)));
        const qint64 cents = std::min(money::ToCents(entry.asked), there);
        if (cents <= 0)
            continue;
        entry.taken = money::FromCents(cents);
        Execute(m_member,
                QStringLiteral("update tbl_Member_Manage set fIntegral=coalesce(fIntegral,0)-? where strMemberNumber=?"),
                {entry.taken, entry.memberNumber});
        kept.emplace_back(entry.memberNumber, entry.taken);
    }
    if (steps.pointsTaken)
        steps.pointsTaken(taken);
    return PointsBackText(kept);
}

TwoDatabasePosting::MemberSide TwoDatabasePosting::WriteMemberSide(const TwoDatabasePostingSteps& steps,
                                                                    Attempt& attempt, bool journalExists,
                                                                    PostingResult& result)
{
    try {
        m_member.RunInTransaction([&] {
            // A session lost since the lock was taken (the BEGIN sent again
            // on a new one) let the lock go: it is taken again before
            // anything is written, or nothing is.
            const QString lock = AttemptLockName(attempt.token);
            if (!tablor::HoldsSessionLock(m_member, lock) && !tablor::TrySessionLock(m_member, lock))
                throw CAdoError(tablor::ConnectionLostText(), QStringLiteral("08006"));
            CADORecordset rs(&m_member);
            rs.Open(QStringLiteral("select fRemainMoney from tbl_Member_Manage where strMemberNumber=?"),
                    {attempt.memberNumber});
            if (rs.IsEOF())
                throw MemberRefusal::Missing;
            // Only the debits now; the credits wait for the decision.
            QString move = QStringLiteral("update tbl_Member_Manage set fRemainMoney=coalesce(fRemainMoney,0)+?,"
                                          "fIntegral=coalesce(fIntegral,0)+?,fxncz=coalesce(fxncz,0)+?,"
                                          "nyxcs=coalesce(nyxcs,0)+? where strMemberNumber=?");
            QVariantList params{Debit(attempt.storedValue), Debit(attempt.points), Debit(attempt.virtualValue),
                                Debit(attempt.uses), attempt.memberNumber};
            if (money::IsNegative(attempt.storedValue)) {
                // Taken only while the balance covers it, so two workstations
                // paying from one card at once cannot overdraw it.
                move += QStringLiteral(" and fRemainMoney>=?");
                params << -attempt.storedValue - 0.005;
            }
            // Points, virtual value and uses taken never go below zero either.
            if (money::IsNegative(attempt.points)) {
                move += QStringLiteral(" and coalesce(fIntegral,0)>=?");
                params << -attempt.points - 0.005;
            }
            if (attempt.uses < 0) {
                move += QStringLiteral(" and coalesce(nyxcs,0)>=?");
                params << -attempt.uses;
            }
            if (Execute(m_member, move, params) < 1)
                throw MemberRefusal::Insufficient;
            attempt.window.clear();
            if (steps.movement.moveWindow) {
                // Computed from the window standing now; written once the posting is decided.
                CADORecordset current(&m_member);
                current.Open(QStringLiteral("select Dateyxks,Dateyxjs from tbl_Member_Manage where strMemberNumber=?"),
                             {attempt.memberNumber});
                const QDateTime wasFrom = StoredWindowEnd(current, 0);
                const QDateTime wasTo = StoredWindowEnd(current, 1);
                QDateTime from = wasFrom.isValid() ? wasFrom : CADORecordset::DefaultDate();
                QDateTime to = wasTo.isValid() ? wasTo : CADORecordset::DefaultDate();
                steps.movement.moveWindow(from, to);
                attempt.window = QStringList{DateText(wasFrom), DateText(wasTo), DateText(from), DateText(to)}
                                     .join(QLatin1Char('|'));
            }

            attempt.pointsBack = TakeOthersPoints(steps);
            if (platform::GbkLength(attempt.pointsBack) > kPointsBackTextSize)
                throw CAdoError(QStringLiteral("A posting takes back the points of more members than its journal "
                                               "keeps."));

            PostingRows rows;
            if (steps.writeMemberRows)
                steps.writeMemberRows(m_member, rows);
            attempt.rows = rows.Text();
            attempt.cardWritten = steps.cardValues && steps.cardValues(attempt.cardRemain, attempt.cardPoints);
            if (!attempt.cardWritten)
                attempt.cardRemain = attempt.cardPoints = 0.0;
            if (attempt.rows.size() > kRowsTextSize)
                throw CAdoError(QStringLiteral("A posting inserted more member rows than its journal keeps."));

            const QVariantList journal{attempt.token,  int(Pending),         attempt.memberNumber,
                                       attempt.storedValue, attempt.points, attempt.virtualValue,
                                       attempt.uses,   attempt.window,       attempt.rows,
                                       attempt.pointsBack, int(attempt.creditLater), int(attempt.cardWritten),
                                       money::RoundCents(attempt.cardRemain), money::RoundCents(attempt.cardPoints),
                                       attempt.key};
            if (journalExists) {
                // The key's earlier attempt was undone: this attempt takes the row over.
                const long taken = Execute(
                    m_member,
                    QStringLiteral("update tbl_Member_Posting set strPostingToken=?, nState=?, strMemberNumber=?, "
                                   "fRemainChange=?, fIntegralChange=?, fxnczChange=?, nUsesChange=?, strWindowChange=?, "
                                   "strRows=?, strPointsBack=?, nCreditLater=?, nCardWritten=?, fCardRemain=?, "
                                   "fCardIntegral=?, dtCreated=GetDate(), dtFinished=NULL "
                                   "where strPostingKey=? and nState=?"),
                    journal + QVariantList{int(Undone)});
                if (taken != 1)
                    throw KeyTaken{};
            } else {
                Execute(m_member,
                        QStringLiteral("insert into tbl_Member_Posting (strPostingToken, nState, strMemberNumber, "
                                       "fRemainChange, fIntegralChange, fxnczChange, nUsesChange, strWindowChange, "
                                       "strRows, strPointsBack, nCreditLater, nCardWritten, fCardRemain, fCardIntegral, "
                                       "strPostingKey, dtCreated) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                                       "GetDate())"),
                        journal);
            }
        });
    } catch (MemberRefusal refusal) {
        result.outcome = refusal == MemberRefusal::Missing ? PostingOutcome::MemberMissing
                                                           : PostingOutcome::InsufficientBalance;
        return MemberSide::Refused;
    } catch (KeyTaken) {
        return MemberSide::KeyTaken;
    } catch (...) {
        // What the journal holds now tells what became of the member side:
        // this attempt's own row (its token) was committed though the
        // answer was lost; another attempt's row took the key first; with
        // neither, nothing of it was kept, which a lost session is then told
        // as. Read on a session opened anew, once the lost one has ended.
        result.failure = std::current_exception();
        try {
            Attempt found;
            const bool there = FindAttempt(steps.key, found);
            if (there && found.token == attempt.token) {
                if (found.state == Pending) {
                    result.failure = nullptr;
                    return MemberSide::Written;
                }
                // Decided by another workstation that took its lock meanwhile.
                result.outcome = PostingOutcome::TakenOver;
                result.failure = nullptr;
                return MemberSide::Refused;
            }
            if (there && found.state != Undone)
                return MemberSide::KeyTaken;
            if (there && !journalExists)
                return MemberSide::KeyTaken;
            result.failure = NothingKept(result.failure);
        } catch (const CAdoError&) {
            // Cannot be read: what became of the member side (this
            // attempt's commit, another workstation's posting of the key)
            // is not known, and the desk is told so, never the engine's
            // words for the first failure.
            result.failure = OutcomeNotKnown(result.failure);
        }
        return MemberSide::Refused;
    }
    return MemberSide::Written;
}

PostingResult TwoDatabasePosting::Post(const TwoDatabasePostingSteps& steps)
{
    // One busy bound for the whole posting, both databases together: the
    // wait for another workstation's attempt of the key included.
    const tablor::BusyBoundScope bound;
    PostingResult result;

    // The member's half-done postings of other keys, whoever left them. A
    // sweep that cannot read the journal stops the posting before it writes:
    // the member's balance may still hold an undecided attempt.
    if (!steps.movement.memberNumber.isEmpty()) {
        try {
            result.shortfalls = Sweep(steps.movement.memberNumber);
        } catch (...) {
            result.failure = std::current_exception();
            return result;
        }
    }

    // The press is written down on the workstation before anything of its
    // posting commits.
    try {
        pressrecord::AnnounceKey(steps.key, KeyPlace::Both);
    } catch (...) {
        result.failure = std::current_exception();
        return result;
    }

    Attempt attempt;
    attempt.key = steps.key;
    attempt.token = QUuid::createUuid().toString(QUuid::WithoutBraces);
    attempt.memberNumber = steps.movement.memberNumber;
    attempt.storedValue = money::RoundCents(steps.movement.storedValue);
    attempt.points = money::RoundCents(steps.movement.points);
    attempt.virtualValue = money::RoundCents(steps.movement.virtualValue);
    attempt.uses = steps.movement.uses;
    attempt.creditLater = CreditTime::WithWindow;
    std::optional<HeldSessionLock> held;

    // Another attempt of the key that took the journal row first is waited
    // for; this one then takes the row over or finds the key posted.
    constexpr int kRounds = 4;
    for (int round = 0;; ++round) {
        // An earlier attempt under the key: finished or undone first, under its lock.
        bool journalExists = false;
        Attempt earlier;
        try {
            switch (ResolveKey(steps.key, journalExists, earlier)) {
            case KeyState::Completed: result.outcome = PostingOutcome::AlreadyPosted; return result;
            case KeyState::Running: result.outcome = PostingOutcome::Running; return result;
            case KeyState::Free: break;
            }
        } catch (const ShortfallFound& found) {
            result.outcome = PostingOutcome::UndoShortfall;
            result.shortfalls.push_back(found.shortfall);
            result.leftPending = true;
            return result;
        } catch (...) {
            result.failure = std::current_exception();
            result.leftPending = journalExists && earlier.state == Pending;
            return result;
        }

        // Held from before the journal row exists to the end: nobody else
        // decides a running attempt.
        if (!held) {
            try {
                if (!tablor::TrySessionLock(m_member, AttemptLockName(attempt.token)))
                    throw CAdoError(QStringLiteral("The posting's lock is held elsewhere."));
            } catch (...) {
                result.failure = std::current_exception();
                return result;
            }
            held.emplace(m_member, AttemptLockName(attempt.token));
        }

        // (1) The member side, journal included, in one member transaction.
        const MemberSide side = WriteMemberSide(steps, attempt, journalExists, result);
        if (side == MemberSide::Written)
            break;
        if (side == MemberSide::Refused)
            return result;
        // Another attempt of the key holds the row now: its end is waited for.
        if (round + 1 == kRounds) {
            result.outcome = PostingOutcome::Running;
            return result;
        }
    }

    // (2) The main side with its decision, the devices last before it.
    // Whether the last try of the main transaction got as far as its commit:
    // a failure before that (the begin refused, a step's refusal, an
    // error) surely left nothing in the main database.
    bool reachedCommit = false;
    try {
        // A member session lost since the member commit let the lock go: it
        // is taken again before the main side decides; while another
        // workstation holds it, that one decides and this one does not.
        if (!RetakeLock(attempt))
            throw CAdoError(tablor::ConnectionLostText(), QStringLiteral("08006"));
        if (steps.afterMemberCommit)
            steps.afterMemberCommit();
        m_main.RunInTransaction([&] {
            reachedCommit = false;
            Execute(m_main,
                    QStringLiteral("insert into tbl_jz_Posting (strPostingToken, strPostingKey, nCommitted, dtDecided) "
                                   "values (?, ?, 1, GetDate())"),
                    {attempt.token, attempt.key});
            steps.writeMain(m_main);
            if (steps.beforeDecision)
                steps.beforeDecision();
            reachedCommit = true;
        });
    } catch (...) {
        result.failure = std::current_exception();
        // The member side is put back before the refusal is told, with a
        // wait of its own: the posting's bound may be used up.
        const tablor::BusyBoundScope undoBound(tablor::BusyBoundScope::Bound::Own);
        // A decision recorded for this attempt by someone else (who found
        // its lock free: its session was lost) means it was given up
        // there, whatever the main side here refused with.
        bool decidedElsewhere = false;
        std::optional<Decision> decided;
        bool givenUpHere = false;
        try {
            // Nothing is decided without the lock.
            if (!RetakeLock(attempt))
                throw CAdoError(tablor::ConnectionLostText(), QStringLiteral("08006"));
            decidedElsewhere = !reachedCommit && DecisionRecorded(attempt.token);
            const Decision decision = Resolve(attempt, true, !reachedCommit && !decidedElsewhere, &decided);
            if (decision == Decision::Happened) {
                // The commit was reported as failed but happened.
                result.outcome = PostingOutcome::Posted;
                result.failure = nullptr;
                return result;
            }
            if (decision == Decision::GivenUpElsewhere)
                result.outcome = PostingOutcome::TakenOver;
        } catch (const ShortfallFound& found) {
            result.shortfalls.push_back(found.shortfall);
            result.leftPending = true;
        } catch (...) {
            // The give-up failed here: what the desk is told comes from
            // what is read again, never from a guess.
            const std::exception_ptr undoFailure = std::current_exception();
            const bool givenUpElsewhere = decidedElsewhere || decided == Decision::GivenUpElsewhere;
            // Given up here before the undo failed: the main side surely did not post.
            givenUpHere = decided == Decision::GivenUp && !decidedElsewhere;
            switch (EndOf(attempt)) {
            case AttemptEnd::Happened:
                result.outcome = PostingOutcome::Posted;
                result.failure = nullptr;
                return result;
            case AttemptEnd::TakenOver: result.outcome = PostingOutcome::TakenOver; break;
            case AttemptEnd::Undone:
                if (givenUpElsewhere)
                    result.outcome = PostingOutcome::TakenOver;
                break;
            case AttemptEnd::Pending:
                result.leftPending = true;
                // The main side's refusal by the decision's key says only
                // that it was given up elsewhere; why it still waits is this.
                if (givenUpElsewhere)
                    result.failure = undoFailure;
                break;
            }
        }
        if (!result.leftPending && steps.afterUndo)
            steps.afterUndo();
        if (result.outcome != PostingOutcome::TakenOver)
            result.outcome = PostingOutcome::Failed;
        // Given up here: what a lost session left unknown of the main side
        // is known now (the member's side, when still pending, is told by
        // the caller as held).
        if (result.outcome == PostingOutcome::Failed && (!result.leftPending || givenUpHere))
            result.failure = NothingKept(result.failure);
        return result;
    }

    // (3) Done; a journal row left pending here is completed by the next sweep.
    // The credits come with the mark, so one failure is tried again at once.
    for (int round = 0; round < 2; ++round) {
        try {
            MarkCompleted(attempt);
            break;
        } catch (const CAdoError&) {
        }
    }
    result.outcome = PostingOutcome::Posted;
    return result;
}

void MarkCardForRewrite(CADODatabase& member, const QString& memberNumber, const QString& key, double remain,
                        double points)
{
    Execute(member,
            QStringLiteral("insert into tbl_Member_CardRewrite (strMemberNumber, strPostingKey, fCardRemain, "
                           "fCardIntegral, dtMarked) values (?, ?, ?, ?, GetDate())"),
            {memberNumber, key, money::RoundCents(remain), money::RoundCents(points)});
}

CardRewriteMark ReadCardRewriteMark(CADODatabase& member, const QString& memberNumber)
{
    CardRewriteMark mark;
    const std::unique_ptr<CADORecordset> rs(
        member.Query(QStringLiteral("select nCardRewriteID, strPostingKey, fCardRemain, fCardIntegral "
                                    "from tbl_Member_CardRewrite where strMemberNumber=? "
                                    "order by nCardRewriteID desc limit 1"),
                     {memberNumber}));
    if (!rs || rs->IsEOF())
        return mark;
    mark.newest = rs->FieldInt(0);
    mark.key = rs->FieldString(1);
    mark.cardRemain = rs->FieldFloat(2);
    mark.cardPoints = rs->FieldFloat(3);
    return mark;
}

void ClearCardRewriteMark(CADODatabase& member, const QString& memberNumber, int newest)
{
    Execute(member, QStringLiteral("delete from tbl_Member_CardRewrite where strMemberNumber=? and nCardRewriteID<=?"),
            {memberNumber, newest});
}

QString PostingKeyToken(const QString& key)
{
    return QStringLiteral("key:")
           + QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex());
}

void RecordPostingKey(CADODatabase& main, const QString& key)
{
    // Written down on the workstation before the transaction commits.
    const bool mayBeFenced = pressrecord::AnnounceKey(key, KeyPlace::Main);
    const QString token = PostingKeyToken(key);
    // A key that comes back (a bill's settlement) takes over the void row a
    // look-up of an earlier press of it left; a press's own key never does,
    // so its earlier attempt cannot land over the fence.
    if (mayBeFenced
        && Execute(main,
                   QStringLiteral("update tbl_jz_Posting set nCommitted=1, dtDecided=GetDate() "
                                  "where strPostingToken=? and nCommitted=0"),
                   {token})
               == 1)
        return;
    Execute(main,
            QStringLiteral("insert into tbl_jz_Posting (strPostingToken, strPostingKey, nCommitted, dtDecided) "
                           "values (?, ?, 1, GetDate())"),
            {token, key});
}

bool PostingKeyRecorded(CADODatabase& main, const QString& key)
{
    const std::unique_ptr<CADORecordset> rs(
        main.Query(QStringLiteral("select nCommitted from tbl_jz_Posting where strPostingToken=?"),
                   {PostingKeyToken(key)}));
    return rs && !rs->IsEOF() && rs->FieldInt(0) == 1;
}

void RecordMemberPostingKey(CADODatabase& member, const QString& key, const MemberMovement& moved)
{
    const bool mayBeFenced = pressrecord::AnnounceKey(key, KeyPlace::Member);
    const QString token = PostingKeyToken(key);
    const QVariantList row{int(TwoDatabasePosting::Completed), moved.memberNumber,
                           money::RoundCents(moved.storedValue), money::RoundCents(moved.points),
                           money::RoundCents(moved.virtualValue), moved.uses, int(CreditTime::WithWindow)};
    // As RecordPostingKey: only a fence (undone under the key's own token),
    // never a two-database attempt given up, is taken over.
    if (mayBeFenced
        && Execute(member,
                   QStringLiteral("update tbl_Member_Posting set nState=?, strMemberNumber=?, fRemainChange=?, "
                                  "fIntegralChange=?, fxnczChange=?, nUsesChange=?, nCreditLater=?, "
                                  "dtCreated=GetDate(), dtFinished=GetDate() "
                                  "where strPostingKey=? and strPostingToken=? and nState=?"),
                   row + QVariantList{key, token, int(TwoDatabasePosting::Undone)})
               == 1)
        return;
    Execute(member,
            QStringLiteral("insert into tbl_Member_Posting (strPostingToken, nState, strMemberNumber, fRemainChange, "
                           "fIntegralChange, fxnczChange, nUsesChange, strWindowChange, strRows, strPointsBack, "
                           "nCreditLater, nCardWritten, fCardRemain, fCardIntegral, strPostingKey, dtCreated, "
                           "dtFinished) values (?, ?, ?, ?, ?, ?, ?, '', '', '', ?, 0, 0, 0, ?, GetDate(), GetDate())"),
            QVariantList{token} + row + QVariantList{key});
}

bool MemberPostingKeyRecorded(CADODatabase& member, const QString& key)
{
    const std::unique_ptr<CADORecordset> rs(
        member.Query(QStringLiteral("select nState from tbl_Member_Posting where strPostingKey=?"), {key}));
    return rs && !rs->IsEOF() && rs->FieldInt(0) == int(TwoDatabasePosting::Completed);
}

namespace {

// Fences a key by `write` (one row under the key's own unique key, in a
// transaction of its own): a posting of the key still under way either
// lands first, and the fence waits for it within the busy bound and reads
// what it left (`read`), or fails on the key afterwards and never lands.
// `read` gives the fate of the key's row, nullopt when there is none.
FencedKey Fence(CADODatabase& db, const std::function<void()>& write,
                const std::function<std::optional<FencedKey>()>& read)
{
    try {
        if (const std::optional<FencedKey> found = read())
            return *found;
    } catch (const CAdoError&) {
        return FencedKey::NotKnown;
    }
    try {
        db.RunInTransaction(write);
        return FencedKey::Void;
    } catch (const CAdoError&) {
        // Refused by the key (the posting under way landed meanwhile), or
        // not written within the bound; what stands says which. A commit
        // whose answer was lost finds its own fence.
    }
    try {
        if (const std::optional<FencedKey> found = read())
            return *found;
    } catch (const CAdoError&) {
    }
    return FencedKey::NotKnown;
}

} // namespace

FencedKey FencePostingKey(CADODatabase& main, const QString& key)
{
    const QString token = PostingKeyToken(key);
    return Fence(
        main,
        [&] {
            Execute(main,
                    QStringLiteral("insert into tbl_jz_Posting (strPostingToken, strPostingKey, nCommitted, dtDecided) "
                                   "values (?, ?, 0, GetDate())"),
                    {token, key});
        },
        [&]() -> std::optional<FencedKey> {
            const std::unique_ptr<CADORecordset> rs(
                main.Query(QStringLiteral("select nCommitted from tbl_jz_Posting where strPostingToken=?"), {token}));
            if (!rs || rs->IsEOF())
                return std::nullopt;
            return rs->FieldInt(0) == 1 ? FencedKey::Posted : FencedKey::Void;
        });
}

FencedKey FenceMemberPostingKey(CADODatabase& member, const QString& key)
{
    return Fence(
        member,
        [&] {
            Execute(member,
                    QStringLiteral("insert into tbl_Member_Posting (strPostingToken, nState, strMemberNumber, "
                                   "fRemainChange, fIntegralChange, fxnczChange, nUsesChange, strWindowChange, strRows, "
                                   "strPointsBack, nCreditLater, nCardWritten, fCardRemain, fCardIntegral, strPostingKey, "
                                   "dtCreated, dtFinished) values (?, ?, '', 0, 0, 0, 0, '', '', '', ?, 0, 0, 0, ?, "
                                   "GetDate(), GetDate())"),
                    {PostingKeyToken(key), int(TwoDatabasePosting::Undone), int(CreditTime::WithWindow), key});
        },
        [&]() -> std::optional<FencedKey> {
            const std::unique_ptr<CADORecordset> rs(
                member.Query(QStringLiteral("select nState from tbl_Member_Posting where strPostingKey=?"), {key}));
            if (!rs || rs->IsEOF())
                return std::nullopt;
            switch (rs->FieldInt(0)) {
            case TwoDatabasePosting::Completed: return FencedKey::Posted;
            case TwoDatabasePosting::Undone: return FencedKey::Void;
            default: return FencedKey::Pending;
            }
        });
}
