#include "NightAudit.h"

#include <rooms/RoomOperationLog.h>

#include <common/BillLock.h>
#include <common/NameLookups.h>
#include <common/Codes.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>
#include <Tablor/BusyWait.h>
#include <Tablor/RowLock.h>
#include <Tablor/SessionLock.h>
#include <Varnik/TwoDatabasePosting.h>

#include <platform/DateTime.h>
#include <platform/Money.h>
#include <platform/PlainText.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <thread>
#include <utility>

namespace nightaudit {

namespace {

using lobbix::LineKind;
using lobbix::NumberState;
using lobbix::UsageState;
using lobbix::Value;
using tablor::Execute;

const QString kRentItem = QStringLiteral("房费");

struct OccupiedRoom {
    int index = 0;
    QString name;
    QString billNo;
    QString department;
};

// An occupied room's stay, as its first open usage row gives it.
struct Stay {
    OccupiedRoom room;
    QDateTime start;
    double price = 0.0;
    int rateMode = 0;
    bool charged = true;
};

// The stamps of the days whose rent a bill holds for a room, by bill and room.
using HeldRent = std::map<std::pair<QString, QString>, std::set<QString>>;

// Every occupied room of the venue kind with its open usage rows, the first
// row of each room first; %1 narrows it to one room.
const QString kStaysQuery =
    QStringLiteral("select tbl_base_bhsz.nbhIndex, tbl_base_bhsz.strbhname, tbl_base_bhsz.strkdh, "
                   "tbl_base_bhsz.strbmmc, tbl_jz_kdbhsyb.dtkssj, tbl_jz_kdbhsyb.fjg, tbl_jz_kdbhsyb.nfs, "
                   "tbl_jz_kdbhsyb.nbjsbjf from tbl_base_bhsz join tbl_jz_kdbhsyb "
                   "on tbl_jz_kdbhsyb.strkdh=tbl_base_bhsz.strkdh "
                   "and tbl_jz_kdbhsyb.strbhname=tbl_base_bhsz.strbhname and tbl_jz_kdbhsyb.nztbz=? "
                   "where tbl_base_bhsz.nbhzt=? and tbl_base_bhsz.nxtlbIndex=?%1 "
                   "order by tbl_base_bhsz.strbhname, tbl_base_bhsz.nbhIndex, tbl_jz_kdbhsyb.nkdbhsysy");

QVariantList StaysParams(int venueKind)
{
    return {Value(UsageState::InUse), Value(NumberState::Occupied), venueKind};
}

std::vector<Stay> ReadStays(CADORecordset& rs)
{
    std::vector<Stay> stays;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        const int index = rs.FieldInt(0);
        if (!stays.empty() && stays.back().room.index == index)
            continue; // the room's first open usage row decides
        stays.push_back({{index, rs.FieldString(1), rs.FieldString(2), rs.FieldString(3)}, rs.FieldODT(4),
                         money::RoundCents(rs.FieldFloat(5)), rs.FieldInt(6), rs.FieldInt(7) == 0});
    }
    return stays;
}

// Adds the rent days of the rows read (strkdh, strbhname, dtjlsj) to
// `held`; with `item`, only the rows whose fourth column (strxfxmname) names it.
void ReadHeldRent(CADORecordset& rs, HeldRent& held, const QString& item = QString())
{
    for (; !rs.IsEOF(); rs.MoveNext())
        if (item.isNull() || rs.FieldString(3) == item)
            held[{rs.FieldString(0), rs.FieldString(1)}].insert(platform::FormatDateTime(rs.FieldODT(2)));
}

// The list row of `stay` at `now`: the days due, those `held` already holds,
// and in `missing` the stamps of the others.
NightAuditRow Audited(const Stay& stay, const QDateTime& now, const roomstay::DayTimes& times,
                      const std::set<QString>& held, std::vector<QDateTime>& missing)
{
    NightAuditRow row;
    row.start = stay.start;
    row.billNo = stay.room.billNo;
    row.room = stay.room.name;
    row.price = stay.price;
    const qint64 days = roomstay::DueDays(stay.rateMode, stay.start, now, times);
    row.due = double(std::max<qint64>(0, days));
    missing.clear();
    for (qint64 day = 0; day < days; ++day) {
        const QDateTime stamp = roomstay::DayStamp(stay.start, int(day));
        if (held.count(platform::FormatDateTime(stamp)))
            row.already += 1;
        else
            missing.push_back(stamp);
    }
    return row;
}

void PostRentLine(CADODatabase& db, const NightAuditInput& input, const OccupiedRoom& room, double price,
                  const QDateTime& stamp, const QString& operatorName)
{
    Execute(db,
            QStringLiteral("insert into tbl_jz_bkxfb (nlxbh, strbhname, strkdh, nbhIndex, nxfxmIndex, strxfxmname, "
                           "njsIndex, strjsbh, fjg, fsm, dtjlsj, nzs, nzhindex, strdlzh, strbz, nxtlbIndex, strbmmc, "
                           "nybdz, strxsbh, fxstcje, fxfzkl, nxfIndex, nbjrzdxf) "
                           "values (0, ?, ?, ?, 0, ?, 0, '', ?, 1, ?, ?, ?, ?, '', ?, ?, 0, '', 0, 1, 0, 0)"),
            {room.name, room.billNo, room.index, kRentItem, money::RoundCents(price), stamp, Value(LineKind::Normal),
             input.account, operatorName, input.venueKind, room.department});
}

// Posts the rent `room` still lacks at `now` inside the caller's
// transaction (or savepoint). Under its bill's lock, which every writer of
// the bill takes, the room's stay and rent days are read again, so what was
// read before the lock (another desk may have changed the stay or settled the
// bill since) never decides. Fills `audited`; false when the room is no
// longer to be listed: its bill was settled, or the room left it, or its stay
// is no longer charged. Without `wait` a bill another workstation holds
// throws at once (tablor::IsLockNotAvailable), for a caller that holds other
// bills.
bool PostRoomLines(CADODatabase& db, const NightAuditInput& input, const QString& operatorName, const QDateTime& now,
                   const OccupiedRoom& room, NightAuditRow& audited, bool wait)
{
    if (!(wait ? lobbix::LockOpenBill(db, room.billNo) : lobbix::LockOpenBillNoWait(db, room.billNo)))
        return false;
    CADORecordset rs(&db);
    rs.Open(kStaysQuery.arg(QStringLiteral(" and tbl_base_bhsz.nbhIndex=? and tbl_base_bhsz.strkdh=?")),
            StaysParams(input.venueKind) + QVariantList{room.index, room.billNo});
    const std::vector<Stay> stays = ReadStays(rs);
    if (stays.empty() || !stays.front().charged)
        return false;
    const Stay& stay = stays.front();
    // The room's lines on its bill, the rent kept here: with the item's
    // name in the statement, SQLite without statistics may search the
    // item's index and walk every rent line of the venue's history.
    rs.Open(QStringLiteral("select strkdh, strbhname, dtjlsj, strxfxmname from tbl_jz_bkxfb where strkdh=? "
                           "and strbhname=?"),
            {stay.room.billNo, stay.room.name});
    HeldRent held;
    ReadHeldRent(rs, held, kRentItem);
    std::vector<QDateTime> missing;
    audited = Audited(stay, now, input.dayTimes, held[{stay.room.billNo, stay.room.name}], missing);
    for (const QDateTime& stamp : missing)
        PostRentLine(db, input, stay.room, stay.price, stamp, operatorName);
    audited.posted = double(missing.size());
    return true;
}

// The keys of an audit's transactions, one each, made of its press's key.
class AuditKeys {
public:
    explicit AuditKeys(QString key)
        : m_key(std::move(key))
    {
    }
    // The key the next transaction records; empty without a press's key
    // (nothing is recorded then).
    QString Next()
    {
        return m_key.isEmpty() ? QString() : m_key + QLatin1Char(':') + QString::number(++m_next);
    }

private:
    QString m_key;
    int m_next = 0;
};

bool StopAsked(const NightAuditInput& input)
{
    return input.stopRequested && input.stopRequested();
}

// The rooms audited so far, as NightAuditInput::progress tells them: a
// room counts once what became of it is known (posted, failed, or nothing
// to post); one passed over counts when its retry at the end has run.
class AuditProgress {
public:
    AuditProgress(const NightAuditInput& input, int rooms)
        : m_input(input)
        , m_rooms(rooms)
    {
    }
    // The rooms that need no posting; what is due has been read.
    void Start(int done)
    {
        m_done = done;
        Tell();
    }
    int Mark() const { return m_done; }
    // The rooms counted since `mark` are posted again (their transaction
    // did not commit): they count when each has.
    void Back(int mark) { m_done = mark; }
    void RoomDone()
    {
        ++m_done;
        Tell();
    }

private:
    void Tell()
    {
        if (!m_input.progress || m_done <= m_told)
            return;
        m_told = m_done;
        m_input.progress(m_done, m_rooms);
    }

    const NightAuditInput& m_input;
    int m_rooms;
    int m_done = 0;
    int m_told = -1;
};

// A room whose rent is to be posted, and what became of it.
struct RoomToPost {
    const OccupiedRoom* room = nullptr;
    NightAuditRow row;     // as read before posting; listed when the room was not posted
    NightAuditRow audited; // as posted
    // A transaction of the room committed: `audited` stands, listed unless
    // the room was no longer to be listed.
    bool committed = false;
    bool listed = false;
    bool failed = false;
    bool busy = false; // its bill held by another workstation: tried again at the end
    bool databaseHeld = false; // the database itself held: tried again at the end
    bool notReached = false; // the audit stopped before it
    QString error;
    // The key of a transaction of the room whose commit's answer was lost
    // and could not be read again; cleared once a transaction of the room
    // has committed.
    QString unknownKey;
};

void StartOver(RoomToPost& room)
{
    room.committed = false;
    room.listed = false;
    room.failed = false;
    room.busy = false;
    room.databaseHeld = false;
    room.notReached = false;
}

// Whether this audit posted rent of the room and knows it saved.
bool Saved(const RoomToPost& room)
{
    return room.committed && room.listed && room.audited.posted > 0;
}

// Marks the rooms from `first` on as left by a stop, without trying them.
void MarkNotReached(std::vector<RoomToPost*>& rooms, size_t first = 0)
{
    for (size_t i = first; i < rooms.size(); ++i) {
        StartOver(*rooms[i]);
        rooms[i]->notReached = true;
    }
}

// Marks the rooms from `first` on as not posted for the database being held.
void MarkDatabaseHeld(std::vector<RoomToPost*>& rooms, size_t first = 0)
{
    for (size_t i = first; i < rooms.size(); ++i) {
        StartOver(*rooms[i]);
        rooms[i]->databaseHeld = true;
    }
}

// Marks the rooms from `first` on as not posted, the connection lost
// before them.
void MarkConnectionLost(std::vector<RoomToPost*>& rooms, size_t first = 0)
{
    for (size_t i = first; i < rooms.size(); ++i)
        StartOver(*rooms[i]);
}

// Whether the audit's posting goes on after a transaction.
enum class Goes {
    On,
    DatabaseHeld,   // the database itself held, as SQLite's write lock is: the rooms left wait for the end
    ConnectionLost, // the connection lost for good: no room is tried after it
};

// The data error a keyed posting that failed threw; none for another failure.
std::optional<CAdoError> ErrorOf(const KeyedPosting& posted)
{
    if (!posted.failure)
        return std::nullopt;
    try {
        std::rethrow_exception(posted.failure);
    } catch (const CAdoError& error) {
        return error;
    } catch (...) {
        return std::nullopt;
    }
}

// Run first in each of the audit's transactions: a session opened anew
// since the audit took its lock (a lost connection, the BEGIN sent again)
// let the lock go, so it is taken again before anything is written, or the
// transaction ends as on a lost connection and the audit with it.
void KeepAuditLock(CADODatabase& db)
{
    if (!tablor::HoldsSessionLock(db, kAuditLockName) && !tablor::TrySessionLock(db, kAuditLockName))
        throw CAdoError(tablor::ConnectionLostText(), QStringLiteral("08006"));
}

// Rooms share a transaction in batches: a commit per room costs more than
// the room's own statements on either engine. Each room still posts in a
// savepoint of its own, so one that fails leaves nothing and the others post.
constexpr size_t kRoomsPerTransaction = 64;

// Posts each room of `rooms` in a transaction of its own, waiting for a
// held bill (up to the connection's bound) when `wait`. A commit whose
// answer was lost is read again by its key: found, the room stands as
// posted. The database itself held (SQLite's write lock), or the
// connection lost again, marks that room and those after it so without
// trying them. Asked to stop, the rooms left are marked not reached.
Goes PostEachOnItsOwn(CADODatabase& db, const NightAuditInput& input, AuditKeys& keys, AuditProgress& progress,
                      const QString& operatorName, const QDateTime& now, std::vector<RoomToPost*>& rooms, bool wait)
{
    for (size_t i = 0; i < rooms.size(); ++i) {
        if (StopAsked(input)) {
            MarkNotReached(rooms, i);
            return Goes::On;
        }
        RoomToPost* room = rooms[i];
        StartOver(*room);
        NightAuditRow audited;
        bool listed = false;
        const QString key = keys.Next();
        const KeyedPosting posted = PostKeyed(db, KeyPlace::Main, key, {}, [&] {
            KeepAuditLock(db);
            listed = PostRoomLines(db, input, operatorName, now, *room->room, audited, wait);
        });
        if (posted.end == KeyedPosting::End::Posted) {
            // Committed: only now does the row say what was posted.
            room->committed = true;
            room->listed = listed;
            room->audited = audited;
            room->unknownKey.clear();
            progress.RoomDone();
            continue;
        }
        // Each transaction's key is new, so none found an earlier posting
        // of it: the room was not posted.
        const std::optional<CAdoError> error = ErrorOf(posted);
        if (error && tablor::IsDatabaseBusy(*error)) {
            MarkDatabaseHeld(rooms, i);
            return Goes::DatabaseHeld;
        }
        if (posted.outcomeUnknown)
            room->unknownKey = key;
        if (error && tablor::IsConnectionLost(*error)) {
            MarkConnectionLost(rooms, i);
            return Goes::ConnectionLost;
        }
        room->busy = error && tablor::IsLockNotAvailable(*error);
        // Passed over without waiting, it is tried again at the end.
        if (room->busy && !wait)
            continue;
        if (!room->busy) {
            room->failed = true;
            room->error = posted.text.isEmpty() ? tablor::TransactionRolledBackText() : posted.text;
        }
        progress.RoomDone();
    }
    return Goes::On;
}

// Posts the rooms of `batch` in one transaction, each in a savepoint; a room
// whose bill another workstation holds is passed over at once (busy), so
// the bills already taken are never held while the audit waits. A commit
// whose answer was lost is read again by its key: found, the batch's rooms
// stand as this audit posted them. When the batch itself cannot commit,
// each room is posted again on its own, so a failure is put down to the
// room that has it; a lost connection ends the posting instead. Asked to
// stop, the batch commits the rooms posted so far and marks the others not
// reached.
Goes PostBatch(CADODatabase& db, const NightAuditInput& input, AuditKeys& keys, AuditProgress& progress,
               const QString& operatorName, const QDateTime& now, std::vector<RoomToPost*>& batch)
{
    if (StopAsked(input)) {
        MarkNotReached(batch);
        return Goes::On;
    }
    // Bills locked in the order every other writer of several bills takes them.
    std::stable_sort(batch.begin(), batch.end(),
                     [](const RoomToPost* a, const RoomToPost* b) { return a->room->billNo < b->room->billNo; });
    const int mark = progress.Mark();
    const QString key = keys.Next();
    const KeyedPosting posted = PostKeyed(db, KeyPlace::Main, key, {}, [&] {
        KeepAuditLock(db);
        progress.Back(mark);
        for (size_t i = 0; i < batch.size(); ++i) {
            if (StopAsked(input)) {
                MarkNotReached(batch, i);
                break;
            }
            RoomToPost* room = batch[i];
            StartOver(*room);
            try {
                db.RunInTransaction([&] {
                    room->listed = PostRoomLines(db, input, operatorName, now, *room->room, room->audited, false);
                });
            } catch (const CAdoError& error) {
                room->listed = false;
                // The database held whole, or the connection lost, ends the batch.
                if (tablor::IsDatabaseBusy(error) || tablor::IsConnectionLost(error))
                    throw;
                if (tablor::IsLockNotAvailable(error)) {
                    room->busy = true;
                    continue;
                }
                // A conflict with another desk retries the batch.
                if (error.IsRetryable())
                    throw;
                room->failed = true;
                room->error = error.Description();
            }
            progress.RoomDone();
        }
    });
    if (posted.end == KeyedPosting::End::Posted) {
        for (RoomToPost* room : batch)
            if (!room->failed && !room->busy && !room->notReached) {
                room->committed = true;
                room->unknownKey.clear();
            }
        return Goes::On;
    }
    progress.Back(mark);
    const std::optional<CAdoError> error = ErrorOf(posted);
    if (error && tablor::IsDatabaseBusy(*error)) {
        MarkDatabaseHeld(batch);
        return Goes::DatabaseHeld;
    }
    if (posted.outcomeUnknown)
        for (RoomToPost* room : batch)
            room->unknownKey = key;
    // The key read again opened a new session: the audit's lock went with
    // the old one, so nothing more is posted.
    if (error && tablor::IsConnectionLost(*error)) {
        MarkConnectionLost(batch);
        return Goes::ConnectionLost;
    }
    // Posted again on their own, each room's rent read again under its
    // bill: what the batch may have posted is found there, never posted twice.
    return PostEachOnItsOwn(db, input, keys, progress, operatorName, now, batch, false);
}

// Tries the rooms passed over (a bill or the database held) again, each
// alone, waiting for its bill up to the connection's bound while it holds
// nothing else.
Goes PostBusyRooms(CADODatabase& db, const NightAuditInput& input, AuditKeys& keys, AuditProgress& progress,
                   const QString& operatorName, const QDateTime& now, std::vector<RoomToPost>& rooms)
{
    std::vector<RoomToPost*> busy;
    for (RoomToPost& room : rooms)
        if (room.busy || room.databaseHeld)
            busy.push_back(&room);
    return busy.empty() ? Goes::On : PostEachOnItsOwn(db, input, keys, progress, operatorName, now, busy, true);
}

// One line of the operation log naming the rooms left held; the outcome
// tells the operator even when the log cannot be written.
void LogBusyRooms(CADODatabase& db, const NightAuditInput& input, const QDateTime& now,
                  const std::vector<NightAuditFailure>& busy)
{
    QStringList rooms;
    for (const NightAuditFailure& room : busy)
        rooms << QStringLiteral("%1（%2）").arg(room.room, room.billNo);
    try {
        db.RunInTransaction([&] {
            roomlog::Write(db, input.account, now,
                           QStringLiteral("夜间审核房租没有过账：%1，%2").arg(rooms.join(QStringLiteral("、")), kBusyText));
        });
    } catch (const CAdoError&) {
    }
}

// One audit at a time on the whole installation, across its rooms'
// transactions: held by the connection, so a workstation that dies
// mid-audit lets it go with its session. False when asked to stop first.
bool WaitForAuditLock(CADODatabase& db, const NightAuditInput& input)
{
    while (!tablor::TrySessionLock(db, kAuditLockName)) {
        if (StopAsked(input))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

QString FailureText(const std::vector<const NightAuditFailure*>& rooms)
{
    QStringList lines;
    // A room's name may be of any length; what kept it back is said whole.
    for (const NightAuditFailure* room : rooms)
        lines << QStringLiteral("%1（%2）：%3")
                     .arg(platform::DisplayText(room->room, platform::kDisplayLineLength, 1),
                          platform::DisplayText(room->billNo, platform::kDisplayLineLength, 1), room->message);
    return lines.join(QLatin1Char('\n'));
}

// What ended the audit before it had posted every room (`error`; none: the
// connection lost), told with what became of the rooms that lacked rent:
// `saved` posted and committed, `unknown` posted in a transaction whose
// commit's answer was lost, `left` not posted. The error's own text when
// none was saved or is not known, as nothing of the audit was saved then.
QString EndedText(const std::optional<CAdoError>& error, int saved, int unknown, int left)
{
    if (saved == 0 && unknown == 0)
        return error ? error->Description() : tablor::ConnectionLostText();
    QStringList rooms;
    if (saved > 0)
        rooms << QStringLiteral("%1间客房的房租已经过账保存").arg(saved);
    if (unknown > 0)
        rooms << QStringLiteral("%1间客房的房租不能确定是否已经保存").arg(unknown);
    if (left > 0)
        rooms << QStringLiteral("其余%1间客房的房租没有过账").arg(left);
    const bool lost = !error || tablor::IsConnectionLost(*error);
    QString ended = lost ? QStringLiteral("与数据库的连接中断") : error->Description();
    // The error's own sentence goes on after it.
    if (ended.endsWith(QStringLiteral("。")))
        ended.chop(1);
    // The network is what to check only when the connection was lost (not for a busy database).
    const QString again = lost ? QStringLiteral("请检查网络和数据库服务器后再做一次夜间审核")
                               : QStringLiteral("请稍后再做一次夜间审核");
    return QStringLiteral("%1，夜间审核没有做完：%2。%3，已经过账的房租不会重复过账。")
        .arg(ended, rooms.join(QStringLiteral("，")), again);
}

// How many times a press answered by an earlier audit it then let go is
// pressed again; each answer lets one go.
constexpr int kPressTries = 16;

} // namespace

QDateTime CutoffDate(const QDateTime& now, const roomstay::DayTimes& times, int cssj3)
{
    QDateTime cutoff = roomstay::AtTimeOfDay(now, times.checkoutTime);
    if (now < roomstay::AtTimeOfDay(now, times.shiftStart))
        cutoff = cutoff.addDays(-1);
    if (now > cutoff.addSecs(qint64(cssj3 / 60) * 3600 + qint64(cssj3 % 60) * 60))
        cutoff = cutoff.addDays(1);
    return cutoff;
}

NightAuditResult PostRoomRent(CADODatabase& main, const NightAuditInput& input)
{
    NightAuditResult result;
    if (!Is(input.venueKind, lobbix::VenueKind::GuestRooms) || !input.dayTimes.IsValid() || !input.now)
        return result;

    // Kept past an error, so what was posted before it is listed and told.
    std::vector<Stay> stays;
    std::vector<RoomToPost> rooms;
    std::vector<bool> lacksRent;
    std::optional<CAdoError> ended;
    bool connectionLost = false;
    QString refused; // the press's answer that kept the audit from posting
    try {
        const QString operatorName = lobbix::OperatorNameOf(main, input.account, input.operatorName);
        if (!WaitForAuditLock(main, input)) {
            result.stopped = true;
            return result;
        }
        const tablor::SessionLockRelease lock(main, kAuditLockName);
        // One instant for every room, so all are audited against the same cut-off.
        const QDateTime now = input.now();

        // What is due and what is held, for every occupied room at once; a
        // read that fails throws rather than reading as no rooms.
        const std::unique_ptr<CADORecordset> dueRows(
            main.Query(kStaysQuery.arg(QString()), StaysParams(input.venueKind)));
        stays = ReadStays(*dueRows);
        // A day is stamped at or after its stay's start, so the earliest
        // start bounds the lines to read (through the lines' time, whatever
        // the number of rooms); a stay without a start bounds nothing.
        QDateTime earliest = stays.empty() ? QDateTime() : stays.front().start;
        for (const Stay& stay : stays)
            earliest = stay.start.isValid() && earliest.isValid() ? std::min(earliest, stay.start) : QDateTime();
        if (!earliest.isValid())
            earliest = QDateTime(QDate(1900, 1, 1), QTime(0, 0));
        const std::unique_ptr<CADORecordset> heldRows(main.Query(
            QStringLiteral("select strkdh, strbhname, dtjlsj from tbl_jz_bkxfb where strxfxmname=? and dtjlsj>=? "
                           "and strkdh in (select strkdh from tbl_base_bhsz where nbhzt=? and nxtlbIndex=?)"),
            {kRentItem, earliest, Value(NumberState::Occupied), input.venueKind}));
        HeldRent held;
        ReadHeldRent(*heldRows, held);

        // Every charged room in the list's order; those that lack rent are
        // posted, and the room-nights they lack are what the audit's press
        // posts.
        std::vector<QDateTime> missing;
        PressContent nights;
        nights.Count("venueKind", input.venueKind);
        rooms.reserve(stays.size());
        for (const Stay& stay : stays) {
            if (!stay.charged)
                continue;
            RoomToPost room;
            room.room = &stay.room;
            room.row = Audited(stay, now, input.dayTimes, held[{stay.room.billNo, stay.room.name}], missing);
            room.audited = room.row;
            rooms.push_back(room);
            lacksRent.push_back(!missing.empty());
            if (missing.empty())
                continue;
            QStringList stamps;
            for (const QDateTime& stamp : missing)
                stamps << platform::FormatDateTime(stamp);
            nights.Text("bill", stay.room.billNo).Text("room", stay.room.name).Amount("price", stay.price)
                .List("nights", stamps);
        }
        AuditProgress progress(input, int(rooms.size()));
        progress.Start(int(std::count(lacksRent.begin(), lacksRent.end(), false)));
        if (std::find(lacksRent.begin(), lacksRent.end(), true) != lacksRent.end()) {
            // The posting under the press's key; it tells how it ended and
            // keeps what ended it, never throwing past the press.
            Goes goes = Goes::On;
            const auto post = [&](const QString& key) {
                AuditKeys keys(key);
                try {
                    // Bounds every wait of the posting.
                    std::optional<tablor::LockWaitLimit> lockWait;
                    lockWait.emplace(
                        main, input.beginWaitMilliseconds.value_or(tablor::DatabaseBusyWait().totalMilliseconds));
                    // Once the database itself is found held, the rest wait
                    // for the end; once the connection is lost, nothing more
                    // is tried.
                    std::vector<RoomToPost*> batch;
                    for (size_t i = 0; i < rooms.size(); ++i) {
                        if (lacksRent[i])
                            batch.push_back(&rooms[i]);
                        if (!batch.empty() && (batch.size() == kRoomsPerTransaction || i + 1 == rooms.size())) {
                            switch (goes) {
                            case Goes::On:
                                goes = PostBatch(main, input, keys, progress, operatorName, now, batch);
                                break;
                            case Goes::DatabaseHeld: MarkDatabaseHeld(batch); break;
                            case Goes::ConnectionLost: MarkConnectionLost(batch); break;
                            }
                            batch.clear();
                        }
                    }
                    lockWait.reset();
                    if (goes != Goes::ConnectionLost) {
                        lockWait.emplace(main, input.lockWaitMilliseconds);
                        goes = PostBusyRooms(main, input, keys, progress, operatorName, now, rooms);
                    }
                } catch (const CAdoError& error) {
                    // Between the transactions (a lock's bound set).
                    ended = error;
                }
                // Ended before the rooms passed over were tried again: they
                // are not posted, whoever holds their bills now.
                if (ended || goes == Goes::ConnectionLost)
                    for (RoomToPost& room : rooms)
                        if (room.busy || room.databaseHeld)
                            StartOver(room);
                PressEnd end{PressFate::NotPosted};
                for (const RoomToPost& room : rooms) {
                    if (!room.unknownKey.isEmpty()) {
                        end.fate = PressFate::Unknown;
                        end.key = room.unknownKey;
                    } else if (end.fate == PressFate::NotPosted && Saved(room)) {
                        end.fate = PressFate::Posted;
                    }
                }
                return end;
            };
            if (!input.press) {
                post(QString());
            } else {
                // An earlier audit found standing, then let go, is told and
                // the press made again: the nights it posted are found held
                // as each room is posted, the others are posted now.
                for (int tries = 1;; ++tries) {
                    bool ran = false;
                    const PressAnswer answer = input.press(nights, now, [&](const QString& key) {
                        ran = true;
                        return post(key);
                    });
                    if (!ran && (answer.step == PressAnswer::Step::EarlierNotKnown || tries == kPressTries)) {
                        // Nothing posted: the rooms are listed as they were read.
                        refused = answer.told;
                        break;
                    }
                    if (!answer.told.isEmpty())
                        result.told << answer.told;
                    if (ran)
                        break;
                }
            }
            connectionLost = goes == Goes::ConnectionLost;
            // A database still held whole (SQLite) would take the log line too.
            if (goes == Goes::On && !ended) {
                std::vector<NightAuditFailure> busy;
                for (const RoomToPost& room : rooms)
                    if (room.busy)
                        busy.push_back({room.room->name, room.room->billNo, kBusyText});
                if (!busy.empty())
                    LogBusyRooms(main, input, now, busy);
            }
        }
    } catch (const CAdoError& error) {
        // The lock and the reads before the first room; nothing was posted.
        ended = error;
    }

    int saved = 0;
    int unknown = 0;
    int left = 0;
    for (size_t i = 0; i < rooms.size(); ++i) {
        const RoomToPost& room = rooms[i];
        if (room.failed) {
            result.rows.push_back(room.row);
            result.failedRooms.push_back({room.room->name, room.room->billNo, room.error});
        } else if (room.busy) {
            result.rows.push_back(room.row);
            result.busyRooms.push_back({room.room->name, room.room->billNo, kBusyText});
        } else if (room.databaseHeld) {
            result.rows.push_back(room.row);
            result.databaseBusy = true;
        } else if (room.notReached) {
            result.rows.push_back(room.row);
            result.stopped = true;
        } else if (room.committed) {
            if (room.listed)
                result.rows.push_back(room.audited);
        } else {
            // Nothing to post, or not posted (the press refused, the
            // connection lost, or its outcome not known): as it was read.
            result.rows.push_back(room.row);
            if (!room.unknownKey.isEmpty())
                ++unknown;
            else if (lacksRent[i])
                ++left;
        }
        if (Saved(room))
            ++saved;
    }
    // In the list's order, whatever kept each room back.
    std::vector<const NightAuditFailure*> notPosted;
    size_t failed = 0;
    size_t busy = 0;
    for (const RoomToPost& room : rooms) {
        if (room.failed)
            notPosted.push_back(&result.failedRooms[failed++]);
        else if (room.busy)
            notPosted.push_back(&result.busyRooms[busy++]);
    }
    QStringList failure;
    if (!refused.isEmpty())
        failure << refused;
    if (ended || connectionLost)
        failure << EndedText(ended, saved, unknown, left);
    // Said once: no room's bill was held, only the database.
    if (result.databaseBusy)
        failure << tablor::DatabaseBusyText();
    if (!notPosted.empty())
        failure << FailureText(notPosted);
    result.failure = failure.join(QLatin1Char('\n'));
    return result;
}

} // namespace nightaudit
