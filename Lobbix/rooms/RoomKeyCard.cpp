/*
 * Writes a guest card on one of three door-lock encoders and tells the desk when that fails. Issue
 * checks the venue kind, the lock kind and the departure, then hands over to the branch for the
 * configured encoder. Each branch opens its own lock object, tries one card, closes the device and
 * reports success only when the write returned 1. Messages go through m_tell, whose answer matters
 * in one place: the question asked when the kind 1 connection fails. Kinds 2 and 3 look up the
 * room's lock number in the room table, while kind 1 uses the room number held in the
 * registration.
 */
#include "RoomKeyCard.h"

#include <rooms/RoomRegItem.h>

#include <common/Codes.h>
#include <common/LobbixApp.h>
#include <devices/LockAdel.h>
#include <devices/LockLtkj.h>
#include <devices/LockPMs.h>

#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>
#include <Varnik/Global.h>

#include <platform/MessageBox.h>

#include <memory>

namespace {

constexpr int kLockBaud = 9600;
// Work areas the kind-3 library may use: cleared, never read.
constexpr int kScratchBytes = 256;

} // namespace

RoomKeyCard::RoomKeyCard(CLobbixApp& app, CGlobal& main, Tell tell)
    : m_app(app)
    , m_main(main)
    , m_tell(std::move(tell))
{
}

short RoomKeyCard::LockRoomNumber(const QString& lockNumber)
{
    const QString text = lockNumber.trimmed();
    long value = 0;
    // Builds the value digit by digit: "0305A" runs through 0, 3, 30 and 305, then stops at the
    // letter.
    for (int i = 0; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        value = value * 10 + (text[i].unicode() - u'0');
    return static_cast<short>(value);
}

std::array<short, 6> RoomKeyCard::TimeBlock(const QDateTime& moment)
{
    const QDate date = moment.date();
    const QTime time = moment.time();
    // The last element is fixed at 0, so seconds are dropped: 12:00:45 becomes 12:00.
    return {static_cast<short>(date.year()), static_cast<short>(date.month()), static_cast<short>(date.day()),
            static_cast<short>(time.hour()), static_cast<short>(time.minute()), 0};
}

QString RoomKeyCard::LockNumberOf(const CRoomRegItem& room)
{
    CADORecordset rs(m_main.GetConnection());
    // A failed query and a room without a row both give an empty text, so the caller cannot tell
    // them apart.
    if (!rs.Open(QStringLiteral("select * from tbl_base_bhsz where nbhIndex=?"), {room.m_nRoomIndex}) || rs.IsEOF())
        return QString();
    return rs.FieldString(QStringLiteral("strMsbh"));
}

bool RoomKeyCard::Issue(const CRoomRegItem& room, const QDateTime& now, bool lossFlag)
{
    if (!Is(m_app.m_nVenueKind, lobbix::VenueKind::GuestRooms))
        return false;
    const auto kind = static_cast<lobbix::LockKind>(m_app.m_nLockKind);
    // Tested before the departure, so an installation with another lock kind gets false without a
    // message.
    if (kind != lobbix::LockKind::Lock9200T && kind != lobbix::LockKind::Rfwrcom && kind != lobbix::LockKind::HotelLock)
        return false;
    // A card that would have expired already opens nothing.
    if (room.m_dtEnd <= now) {
        m_tell(QStringLiteral("该房间的预离时间已过，不能制卡"), MB_OK);
        return false;
    }
    switch (kind) {
    case lobbix::LockKind::Lock9200T: return IssueAdel(room, now);
    case lobbix::LockKind::Rfwrcom: return IssueLtkj(room, now, lossFlag);
    // Only HotelLock can arrive here, because other kinds were turned away above.
    default: return IssuePms(room, now, lossFlag);
    }
}

bool RoomKeyCard::IssueAdel(const CRoomRegItem& room, const QDateTime& now)
{
    auto lock = std::make_unique<CLockAdel>();
    // The question is asked only after a failed Open. Yes goes on to the write regardless,
    // anything else ends without a card.
    if (!lock->Open(m_app.DoorLockServer()) && m_tell(QStringLiteral("门锁接口连接失败，是否继续？"), MB_YESNO) != IDYES)
        return false;
    const QString validity = CLockAdel::ValidityText(now, room.m_dtEnd);
    const bool written = lock->IssueCard(room.m_strRoomNo, validity) == 1;
    if (lock->m_bOpen)
        lock->Close();
    // The encoder is closed and released before the failure message, which may wait for the
    // operator.
    lock.reset();
    if (!written) {
        m_tell(QStringLiteral("制卡失败，请重新制卡!"), MB_OK);
        return false;
    }
    QString failure;
    if (!m_main.WriteSystemLog(QStringLiteral("制房卡%1,%2").arg(room.m_strRoomNo, validity), &failure))
        m_tell(CGlobal::LogNotWrittenText(QStringLiteral("房卡已制作"), failure), MB_OK);
    return true;
}

bool RoomKeyCard::IssueLtkj(const CRoomRegItem& room, const QDateTime& now, bool lossFlag)
{
    auto lock = std::make_unique<CLockLtkj>();
    if (!lock->Open(m_app.m_nLockPort, kLockBaud)) {
        m_tell(QStringLiteral("门锁初始化失败"), MB_OK);
        return false;
    }
    const QString lockNumber = LockNumberOf(room);
    int serial = 0;
    // Caught here because the port is already open: it has to be closed before leaving. No card is
    // attempted without a serial.
    try {
        serial = m_app.GetNextDoorCardSerial();
    } catch (const CAdoError& error) {
        lock->Close();
        m_tell(QStringLiteral("发卡失败\n") + error.Description(), MB_OK);
        return false;
    }
    const CLockLtkj::StayLength stay = CLockLtkj::CardStayLength(now, room.m_dtEnd);
    const bool written = lock->WriteTrack(lockNumber, CLockLtkj::StartText(now), serial, stay.unit, stay.duration,
                                          lossFlag ? 1 : 0) == 1;
    if (!written)
        m_tell(QStringLiteral("发卡失败"), MB_OK);
    if (lock->m_bOpen)
        lock->Close();
    return written;
}

bool RoomKeyCard::IssuePms(const CRoomRegItem& room, const QDateTime& now, bool lossFlag)
{
    const short port = static_cast<short>(m_app.m_nLockPort);
    auto lock = std::make_unique<CLockPMs>();
    if (!lock->Open(static_cast<short>(m_app.m_nDoorType), port)) {
        m_tell(QStringLiteral("门锁初始化失败"), MB_OK);
        return false;
    }
    std::array<short, 8> passwords{};
    for (size_t i = 0; i < passwords.size(); ++i)
        passwords[i] = static_cast<short>(m_app.m_wLockPasswords[i]);
    if (!lock->SystemInit(passwords.data())) {
        m_tell(QStringLiteral("门锁口令设置失败"), MB_OK);
        lock->Close(port);
        return false;
    }
    std::array<std::array<char, kScratchBytes>, 8> scratch{};
    // A card that cannot be cleared is reported but does not stop the new one from being written.
    if (!lock->ClearCard(scratch[0].data()))
        m_tell(QStringLiteral("注销失败"), MB_OK);

    std::array<short, 6> roomBlock{};
    roomBlock[0] = LockRoomNumber(LockNumberOf(room));
    // Validity starts two minutes early: at 14:30 the card is valid from 14:28, and at 00:01 from
    // 23:59 of the day before.
    std::array<short, 6> from = TimeBlock(now.addSecs(-2 * 60));
    std::array<short, 6> to = TimeBlock(room.m_dtEnd);
    // The flag is inverted for this library: a loss card passes 0, an ordinary one 1.
    const short normal = lossFlag ? 0 : 1;
    const bool written = lock->MakeGuestCard(scratch[1].data(), scratch[2].data(), 0, scratch[3].data(),
                                             scratch[4].data(), roomBlock.data(), normal, scratch[5].data(),
                                             scratch[6].data(), from.data(), to.data())
                         == 1;
    if (!written)
        m_tell(QStringLiteral("发卡失败"), MB_OK);
    lock->Close(port);
    if (lock->m_bOpen)
        lock->Close(port);
    return written;
}
