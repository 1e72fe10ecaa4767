#pragma once
// The guest key card of one room of an open bill, written from the deposit
// dialog on the installation's door-lock encoder (lock kind 1 CLockAdel,
// 2 CLockLtkj, 3 CLockPMs), valid from now until the room's expected
// departure. Widget-free: what the desk is told goes through `tell`, which
// shows a message (caption "提示") and returns the button pressed.
//
// A departure that has passed writes no card. Lock kind 1 keeps the whole
// room number on the card and logs only a card that was written (a line
// that could not be written is told; the card stays written); lock kind
// 2 takes its serial from the main database's counter of the hour, so every
// workstation draws from one sequence; lock kind 3 writes the room's lock
// number, as the board's key card does, so both open the same door.

#include <QDateTime>
#include <QString>

#include <array>
#include <functional>

class CLobbixApp;
class CGlobal;
class CRoomRegItem;

class RoomKeyCard {
public:
    // Shows `text` with `buttons` (MB_OK, MB_YESNO) and returns the answer.
    using Tell = std::function<int(const QString& text, unsigned buttons)>;

    // Works for `app` (lock settings, door-card serials) on the main context.
    RoomKeyCard(CLobbixApp& app, CGlobal& main, Tell tell);

    // Writes the card of `room` at `now`; `lossFlag` is the dialog's "挂失".
    // True when a card was written.
    bool Issue(const CRoomRegItem& room, const QDateTime& now, bool lossFlag);

    // The room number lock kind 3 writes: the lock number read as a decimal
    // number (leading blanks skipped, reading stops at the first non-digit;
    // 0 when there is none).
    static short LockRoomNumber(const QString& lockNumber);
    // Year, month, day, hour, minute and a zero, as lock kind 3 takes a time.
    static std::array<short, 6> TimeBlock(const QDateTime& moment);

private:
    bool IssueAdel(const CRoomRegItem& room, const QDateTime& now);
    bool IssueLtkj(const CRoomRegItem& room, const QDateTime& now, bool lossFlag);
    bool IssuePms(const CRoomRegItem& room, const QDateTime& now, bool lossFlag);
    QString LockNumberOf(const CRoomRegItem& room);

    CLobbixApp& m_app;
    CGlobal& m_main;
    Tell m_tell;
};
