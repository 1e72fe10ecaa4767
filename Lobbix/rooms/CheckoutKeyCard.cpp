/*
 * Drives the door-lock encoder for two checkout commands, cancelling a card and reading which room
 * it opens. Both ask LockKindOf which encoder is configured and then branch to one device class
 * per lock kind, where the encoder is opened, used and closed within the same case. Depending on
 * the kind, a read gives a room name directly, a lock number that is looked up in tbl_base_bhsz,
 * or a room number turned into text.
 */
#include "CheckoutKeyCard.h"

#include <common/AppContext.h>
#include <common/Codes.h>
#include <common/LobbixApp.h>
#include <devices/LockAdel.h>
#include <devices/LockLtkj.h>
#include <devices/LockPMs.h>

#include <Tablor/ADORecordset.h>
#include <Varnik/Global.h>

#include <platform/MessageBox.h>
#include <platform/WaitCursor.h>

#include <array>
#include <memory>

namespace {

constexpr int kLockBaud = 9600;
// Scratch areas the kind-3 library may use; nothing here fills or reads them.
constexpr int kScratchBytes = 256;
// What a cancel on lock kind 2 writes to the card.
const QString kCancelTrack1 = QStringLiteral("E7D4A9F2");
const QString kCancelTrack2 = QStringLiteral("38264951");

// Copies the eight configured passwords into the writable short array that SystemInit takes. The
// cast keeps 16 bits, so a stored 40000 would be passed as -25536.
std::array<short, 8> Passwords(const CLobbixApp& app)
{
    std::array<short, 8> passwords{};
    for (size_t i = 0; i < passwords.size(); ++i)
        passwords[i] = static_cast<short>(app.m_wLockPasswords[i]);
    return passwords;
}

// The configured lock kind of a guest-room venue; LockKind::None elsewhere.
lobbix::LockKind LockKindOf(const CLobbixApp* app)
{
    // A null application object is treated like another venue kind; both callers return on None
    // before they use the pointer.
    if (!app || !Is(app->m_nVenueKind, lobbix::VenueKind::GuestRooms))
        return lobbix::LockKind::None;
    return static_cast<lobbix::LockKind>(app->m_nLockKind);
}

} // namespace

CheckoutKeyCard::CheckoutKeyCard(QWidget* owner)
    : m_owner(owner)
{
}

int CheckoutKeyCard::Tell(const QString& text, unsigned buttons)
{
    return MessageBox(m_owner, text, QStringLiteral("提示"), buttons);
}

QString CheckoutKeyCard::LockNumberOfTrack(const char* track, int size)
{
    int length = 0;
    // The size bound matters because a track that uses all 8 bytes has no zero byte at its end.
    // For the characters "0102", two blanks and two zero bytes, length stops at 6 and the trimming
    // below leaves "0102".
    while (length < size && track[length] != '\0')
        ++length;
    QString number = QString::fromLatin1(track, length);
    while (!number.isEmpty() && number.back().isSpace())
        number.chop(1);
    return number;
}

void CheckoutKeyCard::CancelCard()
{
    CLobbixApp* app = AfxGetLobbixApp();
    const lobbix::LockKind kind = LockKindOf(app);
    if (kind == lobbix::LockKind::None)
        return;
    platform::WaitCursor wait;
    switch (kind) {
    case lobbix::LockKind::Lock9200T: {
        auto lock = std::make_unique<CLockAdel>();
        // Yes continues with an encoder that did not open, so Close further down depends on
        // m_bOpen.
        if (!lock->Open(app->DoorLockServer())
            && Tell(QStringLiteral("门锁接口连接失败，是否继续？"), MB_YESNO) != IDYES)
            return;
        QString room;
        QString validity;
        QString failure;
        // Stays true when the card cannot be read: no log line is attempted then, so none is
        // reported as lost.
        bool logged = true;
        // The card is read before it is erased, since its room and validity are needed for the log
        // line.
        if (lock->ReadCard(room, validity))
            logged = g_mainGlobal.WriteSystemLog(QStringLiteral("注销房卡%1,%2").arg(room, validity), &failure) == 1;
        lock->EraseCard();
        if (lock->m_bOpen)
            lock->Close();
        // Told once the encoder is let go, so the box does not hold it.
        if (!logged)
            Tell(CGlobal::LogNotWrittenText(QStringLiteral("房卡已注销"), failure));
        return;
    }
    case lobbix::LockKind::Rfwrcom: {
        auto lock = std::make_unique<CLockLtkj>();
        if (!lock->Open(app->m_nLockPort, kLockBaud)) {
            Tell(QStringLiteral("门锁初始化失败"));
            return;
        }
        if (!lock->WriteTrack(kCancelTrack1, kCancelTrack2, 0, 0, 0, 1))
            Tell(QStringLiteral("注销失败"));
        if (lock->m_bOpen)
            lock->Close();
        return;
    }
    case lobbix::LockKind::HotelLock: {
        const short port = static_cast<short>(app->m_nLockPort);
        auto lock = std::make_unique<CLockPMs>();
        if (!lock->Open(static_cast<short>(app->m_nDoorType), port)) {
            Tell(QStringLiteral("门锁初始化失败"));
            return;
        }
        std::array<short, 8> passwords = Passwords(*app);
        // The passwords go in before the card is touched; a refusal ends the command, with the
        // port closed first.
        if (!lock->SystemInit(passwords.data())) {
            Tell(QStringLiteral("门锁口令设置失败"));
            lock->Close(port);
            return;
        }
        std::array<char, kScratchBytes> cardData{};
        if (!lock->ClearCard(cardData.data()))
            Tell(QStringLiteral("注销失败"));
        lock->Close(port);
        if (lock->m_bOpen)
            lock->Close(port);
        return;
    }
    default:
        return;
    }
}

bool CheckoutKeyCard::ReadRoom(QString& room)
{
    // Cleared up front so that no early return leaves a room from an earlier read in the caller's
    // string.
    room.clear();
    CLobbixApp* app = AfxGetLobbixApp();
    const lobbix::LockKind kind = LockKindOf(app);
    // Having no configured lock is not a failure: the result is true with an empty room.
    if (kind == lobbix::LockKind::None)
        return true;
    platform::WaitCursor wait;
    switch (kind) {
    case lobbix::LockKind::Lock9200T: {
        auto lock = std::make_unique<CLockAdel>();
        if (!lock->Open(app->DoorLockServer())
            && Tell(QStringLiteral("门锁接口连接失败，是否继续？"), MB_YESNO) != IDYES)
            return false;
        QString cardRoom;
        QString validity;
        if (lock->ReadCard(cardRoom, validity))
            room = cardRoom;
        if (lock->m_bOpen)
            lock->Close();
        return true;
    }
    case lobbix::LockKind::Rfwrcom: {
        auto lock = std::make_unique<CLockLtkj>();
        if (!lock->Open(app->m_nLockPort, kLockBaud)) {
            Tell(QStringLiteral("门锁初始化失败"));
            return false;
        }
        std::array<char, 8> track{};
        std::array<char, 10> extra{};
        if (lock->ReadTrack(track.data(), extra.data())) {
            const QString lockNumber = LockNumberOfTrack(track.data(), int(track.size()));
            // An empty number is not looked up, as it would match rooms whose strMsbh is empty.
            if (!lockNumber.isEmpty()) {
                CADORecordset rs(g_mainGlobal.GetConnection());
                // A kind-2 card carries a lock number, so the room is found through strMsbh, the
                // column CDlgFjMssz fills using the same LockNumberOfTrack. If two rooms share a
                // number, the lower nbhIndex wins.
                if (rs.Open(QStringLiteral("select strbhname from tbl_base_bhsz where strMsbh=? and nxtlbIndex=? "
                                           "order by nbhIndex"),
                            {lockNumber, app->m_nVenueKind})
                    && !rs.IsEOF())
                    room = rs.FieldString(0);
            }
        }
        if (lock->m_bOpen)
            lock->Close();
        return true;
    }
    case lobbix::LockKind::HotelLock: {
        const short port = static_cast<short>(app->m_nLockPort);
        auto lock = std::make_unique<CLockPMs>();
        if (!lock->Open(static_cast<short>(app->m_nDoorType), port)) {
            Tell(QStringLiteral("门锁初始化失败"));
            return false;
        }
        std::array<short, 8> passwords = Passwords(*app);
        if (!lock->SystemInit(passwords.data())) {
            Tell(QStringLiteral("门锁口令设置失败"));
            lock->Close(port);
            return false;
        }
        // Six separate areas, one for each character buffer ReadCard is given, so none overwrites
        // another.
        std::array<std::array<char, kScratchBytes>, 6> scratch{};
        short arg3 = 0;
        short arg7 = 1;
        short cardRoom = 0;
        std::array<short, 5> start{};
        std::array<short, 5> end{};
        // Its result is not consulted: a card that yields nothing leaves room 0.
        lock->ReadCard(scratch[0].data(), scratch[1].data(), &arg3, scratch[2].data(), scratch[3].data(), &cardRoom,
                       &arg7, scratch[4].data(), scratch[5].data(), start.data(), end.data());
        room = QString::number(cardRoom);
        lock->Close(port);
        if (lock->m_bOpen)
            lock->Close(port);
        return true;
    }
    default:
        return true;
    }
}
