/*
 * Writes a key card for the room selected on the board. The checks come first; the room's row then
 * gives its bill and lock number, and the usage row on that bill gives the end of the stay. The
 * installation's lock kind picks one of three encoder routines, each of which opens its own lock
 * object, writes the card and lets the object go. Their return value decides only whether the
 * closing message follows, not whether the card was written.
 */
#include "GuestKeyCard.h"

#include <common/AppContext.h>
#include <common/Codes.h>
#include <common/LobbixApp.h>
#include <devices/LockAdel.h>
#include <devices/LockLtkj.h>
#include <devices/LockPMs.h>

#include <Tablor/ADORecordset.h>
#include <Varnik/Global.h>

#include <platform/MessageBox.h>

#include <array>
#include <memory>

namespace {

constexpr int kCheckInRight = 6;
// Used for the Rfwrcom lock kind alone; the other two routines open their encoder without a speed.
constexpr int kLockBaud = 9600;
// Scratch areas the kind-3 library may use; the board neither fills nor reads them.
constexpr int kScratchBytes = 256;

const QString kPrompt = QStringLiteral("提示");

// Year, month, day, hour, minute, in the order MakeGuestCard is given them. Seconds are dropped,
// so 14:05:59 becomes 14, 5.
std::array<short, 5> Moment(const QDateTime& moment)
{
    const QDate date = moment.date();
    const QTime time = moment.time();
    return {static_cast<short>(date.year()), static_cast<short>(date.month()), static_cast<short>(date.day()),
            static_cast<short>(time.hour()), static_cast<short>(time.minute())};
}

} // namespace

GuestKeyCard::GuestKeyCard(QWidget* owner)
    : m_owner(owner)
{
}

int GuestKeyCard::Tell(const QString& text, unsigned buttons)
{
    return MessageBox(m_owner, text, kPrompt, buttons);
}

// One sign is taken, then digits up to the first other character: "0305A" gives 305, "-12" gives
// -12, and "A301" gives 0 because no digit comes first.
short GuestKeyCard::LockRoomNumber(const QString& lockNumber)
{
    const QString text = lockNumber.trimmed();
    int i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        negative = text[i++] == QLatin1Char('-');
    long value = 0;
    // isDigit() also accepts digits of other scripts, whose code minus '0' is not their value; the
    // limit of 128 keeps those out.
    for (; i < text.size() && text[i].isDigit() && text[i].unicode() < 128; ++i)
        value = value * 10 + (text[i].unicode() - '0');
    return static_cast<short>(negative ? -value : value);
}

void GuestKeyCard::IssueGuestCard(const QString& room)
{
    CLobbixApp* app = AfxGetLobbixApp();
    if (!app)
        return;
    // The right is checked before the room, so a user without it is told so even when no tile is
    // selected.
    if (!g_mainGlobal.GetUserPodedom(g_mainGlobal.m_nzhindex, kCheckInRight)) {
        Tell(QStringLiteral("没有登记权限"));
        return;
    }
    if (room.isEmpty())
        return;

    // One reading of the server time serves as the start for whichever encoder is used. When it
    // fails, neither the room nor the encoder is touched.
    QDateTime start;
    if (!ReadStepTime(m_owner, start, [app] { return app->ServerNow(); }))
        return;
    const int venueKind = app->m_nVenueKind;

    CADORecordset rs(g_mainGlobal.GetConnection());
    if (!rs.Open(QStringLiteral("select * from tbl_base_bhsz where nxtlbIndex=? and strbhname=?"), {venueKind, room})
        || rs.IsEOF() || rs.FieldInt(QStringLiteral("nbhzt")) != 1)
        return;
    // Copied out now, because the same recordset is opened again below for the usage row.
    const QString bill = rs.FieldString(QStringLiteral("strkdh"));
    // The lock on the room's door, as the door-lock number screen recorded it.
    const QString lockNumber = rs.FieldString(QStringLiteral("strMsbh"));

    // The bill number ties the usage row to the present stay; without an open row on that bill
    // there is no end time and the command ends silently.
    if (!rs.Open(QStringLiteral("select * from tbl_jz_kdbhsyb where nxtlbIndex=? and strbhname=? and strkdh=? and "
                                "nztbz=0"),
                 {venueKind, room, bill})
        || rs.IsEOF())
        return;
    const QDateTime end = rs.FieldODT(QStringLiteral("dtjssj"));

    if (Is(venueKind, lobbix::VenueKind::GuestRooms)) {
        bool goOn = true;
        switch (static_cast<lobbix::LockKind>(app->m_nLockKind)) {
        case lobbix::LockKind::Lock9200T:
            goOn = IssueAdel(room, start, end);
            break;
        case lobbix::LockKind::Rfwrcom:
            goOn = IssueLtkj(lockNumber, start, end);
            break;
        case lobbix::LockKind::HotelLock:
            goOn = IssuePms(lockNumber, start, end);
            break;
        default:
            break;
        }
        if (!goOn)
            return;
    }
    Tell(QStringLiteral("发卡结束"));
}

// This kind is given the room's name, not its lock number. The desk may go on after a failed
// connection, and a card that fails still returns true; only declining to go on returns false.
bool GuestKeyCard::IssueAdel(const QString& room, const QDateTime& start, const QDateTime& end)
{
    auto lock = std::make_unique<CLockAdel>();
    if (!lock->Open(AfxGetLobbixApp()->DoorLockServer())
        && Tell(QStringLiteral("门锁接口连接失败，是否继续？"), MB_YESNO) != IDYES)
        return false;
    const QString validity = CLockAdel::ValidityText(start, end);
    const bool issued = lock->IssueCard(room, validity) == 1;
    if (!issued)
        Tell(QStringLiteral("制卡失败，请重新制卡!"));
    // The connection may have failed and the desk gone on regardless, so there may be nothing to
    // close.
    if (lock->m_bOpen)
        lock->Close();
    // The lock object is released before the log is written, so it is not held while a message
    // about the log waits for an answer.
    lock.reset();
    // A failed card is logged too; either way a line not written is told.
    QString failure;
    if (!g_mainGlobal.WriteSystemLog(QStringLiteral("制房卡%1,%2").arg(room, validity), &failure))
        Tell(issued ? CGlobal::LogNotWrittenText(QStringLiteral("房卡已制作"), failure)
                    : QStringLiteral("制卡失败的操作日志没有写入：") + failure);
    return true;
}

// A failed opening ends the command without the closing message. A failed write is told, yet
// returns true, so the closing message follows it.
bool GuestKeyCard::IssueLtkj(const QString& lockNumber, const QDateTime& start, const QDateTime& end)
{
    CLobbixApp* app = AfxGetLobbixApp();
    auto lock = std::make_unique<CLockLtkj>();
    if (!lock->Open(app->m_nLockPort, kLockBaud)) {
        Tell(QStringLiteral("门锁初始化失败"));
        return false;
    }
    // Asked for only once the encoder is open, so a failed initialisation requests no serial.
    const int serial = app->GetNextDoorCardSerial();
    const CLockLtkj::StayLength stay = CLockLtkj::CardStayLength(start, end);
    if (!lock->WriteTrack(lockNumber, CLockLtkj::StartText(start), serial, stay.unit, stay.duration, 0))
        Tell(QStringLiteral("发卡失败"));
    if (lock->m_bOpen)
        lock->Close();
    return true;
}

// The order is fixed: open, set the passwords, clear the card, write it. The first two must
// succeed; a failed clearing is told and the writing is still tried.
bool GuestKeyCard::IssuePms(const QString& lockNumber, const QDateTime& start, const QDateTime& end)
{
    CLobbixApp* app = AfxGetLobbixApp();
    const short port = static_cast<short>(app->m_nLockPort);
    auto lock = std::make_unique<CLockPMs>();
    if (!lock->Open(static_cast<short>(app->m_nDoorType), port)) {
        Tell(QStringLiteral("门锁初始化失败"));
        return false;
    }
    // SystemInit takes a pointer to shorts, so the eight stored passwords are converted into an
    // array of that type.
    std::array<short, 8> passwords{};
    for (size_t i = 0; i < passwords.size(); ++i)
        passwords[i] = static_cast<short>(app->m_wLockPasswords[i]);
    if (!lock->SystemInit(passwords.data())) {
        Tell(QStringLiteral("门锁口令设置失败"));
        return false;
    }
    // One area for each pointer argument: the first for ClearCard, the other six for
    // MakeGuestCard, so no two arguments share memory.
    std::array<std::array<char, kScratchBytes>, 7> scratch{};
    if (!lock->ClearCard(scratch[0].data()))
        Tell(QStringLiteral("注销失败"));

    short roomNumber = LockRoomNumber(lockNumber);
    // The card is valid from two minutes before the server time: 00:01 on 1 May becomes 23:59 on
    // 30 April, since addSecs carries over the date.
    std::array<short, 5> from = Moment(start.addSecs(-2 * 60));
    std::array<short, 5> to = Moment(end);
    if (!lock->MakeGuestCard(scratch[1].data(), scratch[2].data(), 0, scratch[3].data(), scratch[4].data(),
                             &roomNumber, 1, scratch[5].data(), scratch[6].data(), from.data(), to.data()))
        Tell(QStringLiteral("发卡失败"));

    // The second call runs only when the first one has left the lock marked open.
    lock->Close(port);
    if (lock->m_bOpen)
        lock->Close(port);
    return true;
}
