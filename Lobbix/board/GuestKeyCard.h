#pragma once
// The board's "宾客制卡": writes a door key card for an occupied room, valid
// from now until the planned end of the guest's stay, on the door-lock
// encoder of the installation's lock kind (1 CLockAdel, 2 CLockLtkj,
// 3 CLockPMs). The command has no dialog of its own: it tells the desk what
// happened in message boxes (caption "提示").

#include <QDateTime>
#include <QString>

class QWidget;

class GuestKeyCard {
public:
    // Message boxes are owned by `owner` (may be null).
    explicit GuestKeyCard(QWidget* owner = nullptr);

    // The handler of command 32820 for the selected tile's room; an empty
    // room (no tile selected) does nothing. Works for the current
    // application (AfxGetLobbixApp) on g_mainGlobal, with the server time.
    void IssueGuestCard(const QString& room);

    // The room number lock kind 3 writes: the room's lock number (strMsbh)
    // read as a decimal number (leading blanks skipped, reading stops at
    // the first non-digit; 0 when there is none), as the check-in writes it.
    static short LockRoomNumber(const QString& lockNumber);

private:
    // False when the action ends without the closing message.
    bool IssueAdel(const QString& room, const QDateTime& start, const QDateTime& end);
    bool IssueLtkj(const QString& lockNumber, const QDateTime& start, const QDateTime& end);
    bool IssuePms(const QString& lockNumber, const QDateTime& start, const QDateTime& end);
    int Tell(const QString& text, unsigned buttons = 0);

    QWidget* m_owner;
};
