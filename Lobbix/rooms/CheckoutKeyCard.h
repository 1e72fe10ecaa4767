#pragma once
// The door-lock key card at the room checkout: cancelling (erasing) the card
// a guest hands back, and reading a card to find the room whose bill is to
// be loaded. Each command talks to the encoder of the configured lock kind
// through its device class: made at the start, opened, used, closed and
// released before the command ends, also when it ends early. Neither command
// changes the bill, the usage rows or the room.

#include <QString>

class QWidget;

class CheckoutKeyCard {
public:
    // Messages are shown over `owner` (caption "提示").
    explicit CheckoutKeyCard(QWidget* owner = nullptr);

    // 注销房卡: erases the card on the encoder. Lock kind 1 also logs the
    // room and validity the card held ("注销房卡%s,%s"), and says so when
    // that line could not be written. Nothing happens outside the
    // guest-room venue kind or without a lock kind 1 to 3.
    void CancelCard();

    // 读卡: the room the card on the encoder opens, in `room` (empty when the
    // card yields none or names no room). False when the command ended before
    // a card was read (encoder not opened, passwords refused, or No to
    // "门锁接口连接失败，是否继续？"): the checkout then loads nothing.
    bool ReadRoom(QString& room);

    // The lock number held in a kind-2 card's 8-byte track: up to the first
    // zero byte, trailing blanks removed.
    static QString LockNumberOfTrack(const char* track, int size);

private:
    int Tell(const QString& text, unsigned buttons = 0);
    QWidget* m_owner;
};
