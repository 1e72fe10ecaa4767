#pragma once
// The posting that opens a guest-room bill: the bill header, every listed
// room occupied on it with one usage row each, the "客房预收款" payment record
// when an advance was taken and, when part of the advance is paid from a
// member's stored value, the member's movement. Widget-free: the check-in
// dialog moves its values in and maps the outcome to its message.
//
// Every check comes before the first write. A room is occupied only while
// it is still vacant (the update tests nbhzt=0 and must change one row), so
// of two workstations checking the same room in, one gets it and the other
// writes nothing. The main rows are written in one transaction that records
// the key "roomcheckin:<bill>"; a member payment goes through the
// two-database posting under it, so the member is charged once or not at
// all, whatever fails. The dialog's press series binds a press to what it
// checks in (CheckInContent) and looks the bill's key up after a press
// whose outcome was not known.

#include <common/AfterPosting.h>
#include <money/MemberMoney.h>
#include <Varnik/PressSeries.h>
#include <rooms/RoomRegItem.h>

#include <QDateTime>
#include <QString>

#include <vector>

class CADODatabase;
class CIc4442Card;

struct RoomCheckInInput {
    std::vector<CRoomRegItem> rooms; // in list order
    QString billNo;         // taken by the dialog before the first attempt
    int venueKind = 0;
    int guestKind = 0;      // GuestKind
    int companyId = 0;      // nxydwsy, 0 for none
    QString remark;         // strbz
    double total = 0.0;     // "合计": estimated room charges
    double cash = 0.0;      // "现金"
    double bankCard = 0.0;  // "POS"
    double preAuth = 0.0;   // "预授权"
    double memberCard = 0.0; // "会员卡": paid from the member's stored value
    QString memberNo;       // the member shown; empty when none
    QString venueName;      // strdm of the member's records
    int account = 0;        // nzhindex
    QString operatorName;   // strdlzh; empty: the account's login name
    QDateTime now;          // the one time the posting writes
    // The member's IC card when the venue uses IC cards, else null.
    CIc4442Card* icCard = nullptr;
    int memberCardCode = 0; // HYXTLB
};

enum class RoomCheckInOutcome {
    Saved,
    NothingListed,       // "请加入要开房的编号"
    RoomUnavailable,     // `room` is no vacant room of the venue kind: "%s不能使用"
    CompanyMissing,      // contract or signed guest without a company: "请选择协议单位"
    InvalidAmount,       // an amount outside its field
    MemberMissing,       // the member number matches no member
    InsufficientBalance, // "储值金额不足"
    IllegalCard,         // "非法卡"
    CardWriteFailed,     // "写卡失败"
    Failed,              // a database error; `message` holds its text
};

struct RoomCheckInResult {
    RoomCheckInOutcome outcome = RoomCheckInOutcome::Failed;
    QString room;    // RoomUnavailable
    QString message; // Failed
    // Failed: the member's side could not be undone yet; the next attempt
    // of the same bill finishes or undoes it.
    bool memberSidePending = false;
    // How the press ended, for its press series, under the bill's key.
    PressEnd press = {};
};

namespace roomcheckin {

// The idempotency key of the check-in that opens `billNo`.
QString PostingKey(const QString& billNo);

// What a check-in posts, for its press's key: the bill, every room with
// its guest, price, rate mode and stay, the guest kind, company and remark,
// and the advance's parts with its member.
PressContent CheckInContent(const RoomCheckInInput& input);
// "房间…已经开房，记在账单…上，不需要重新开房。"
PostingThatStands CheckInThatStands(const RoomCheckInInput& input);

// The sum of the four parts of the advance, in cents.
double AdvanceOf(const RoomCheckInInput& input);

// Saved when every room is a vacant room of the venue kind, else
// RoomUnavailable with the first that is not (or Failed when a read failed
// after showing its message).
RoomCheckInResult CheckRoomsVacant(CADODatabase& main, const std::vector<CRoomRegItem>& rooms, int venueKind);

// Writes the check-in of `input`. Nothing is written and nobody is charged
// unless the result is Saved. `member` may be null when no member pays.
RoomCheckInResult PostRoomCheckIn(CADODatabase& main, CADODatabase* member, const RoomCheckInInput& input);

} // namespace roomcheckin
