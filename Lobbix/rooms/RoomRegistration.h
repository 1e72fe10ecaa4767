#pragma once
// The open bill of an occupied guest room as the change of registration
// and the deposit dialog load it: the bill header's values, every room of
// the bill (rooms already left included) as CRoomRegItem, and its
// consumption lines other than room rent. Widget-free.

#include <common/AfterPosting.h>
#include <money/MemberMoney.h>
#include <Varnik/PressSeries.h>
#include <rooms/RoomRegItem.h>
#include <rooms/RoomStayTimes.h>

#include <QString>

#include <vector>

class CADODatabase;

// One consumption line of a bill.
struct CConsumeLineItem {
    int m_nLineId = 0;       // nxfjlsy
    QString m_strName;       // strxfxmname
    double m_fPrice = 0.0;   // fjg
    double m_fQuantity = 0.0; // fsm
    int m_nGift = 0;         // nzs: LineKind
};

struct RoomBillHeader {
    QString billNo;      // strkdh
    QString remark;      // strbz
    int guestKind = 0;   // nlblx
    double paid = 0.0;   // ffkje
    QString memberNo;    // fkh
    int companyId = 0;   // nxydwsy
};

enum class RoomBillLookup {
    Loaded,     // the room is occupied on an open bill
    NoRoom,     // no occupied room of that name in the venue kind
    BillClosed, // the room's bill is not open: "该账单已经结帐"
    Failed,     // a read failed (its message was shown)
};

// A confirmed change of one room's registration.
struct RegistrationChange {
    int usageId = 0;      // nkdbhsysy of the room's usage row
    QString billNo;
    double price = 0.0;   // fjg
    int rateMode = 0;     // nfs
    int persons = 1;      // nddrs
    QString guestName;    // strname
    QString idNumber;     // strzjhm
    QString address;      // strJtzz
    QString remark;       // the bill's strbz
    QString key;          // the press's key (PressSeries); empty: none kept
};

enum class ChangeOutcome {
    Changed,
    RoomLeft, // the guest has left the room: "该房号已经离开!"
    Failed,   // a database error; nothing was changed
};

namespace roomreg {

// The open bill of the occupied room `room` of `venueKind`.
RoomBillLookup FindOpenBill(CADODatabase& main, const QString& room, int venueKind, RoomBillHeader& header);

// Every usage row of the bill in the order they were written.
std::vector<CRoomRegItem> LoadRooms(CADODatabase& main, const QString& billNo);

// The bill's lines other than room rent ("房费"), in the order written.
std::vector<CConsumeLineItem> LoadLines(CADODatabase& main, const QString& billNo);

// What a room's dialog shows of the open bill of an occupied room as it
// opens: the lookup, and for a bill found its rooms with the names of their
// rate modes and, when asked for, its lines.
struct OpenRoomBill {
    RoomBillLookup found = RoomBillLookup::NoRoom;
    RoomBillHeader header;
    std::vector<CRoomRegItem> rooms;
    std::vector<QString> rateModeNames; // of each of `rooms`
    std::vector<CConsumeLineItem> lines;
};

// The open bill of `room` of `venueKind` as OpenRoomBill holds it, read
// through `main` (a read connection in one snapshot); a read that fails
// throws CAdoError there.
OpenRoomBill ReadOpenRoomBill(CADODatabase& main, const QString& room, int venueKind, bool withLines);

// The estimate of a bill: its rooms' charges plus its lines that are no
// gifts, in cents.
double EstimateBill(const std::vector<CRoomRegItem>& rooms, const std::vector<CConsumeLineItem>& lines,
                    int hourlyRoomHours, const roomstay::DayTimes& times);

// What a change writes, for its press's key: the usage row, the bill and
// every value written.
PressContent ChangeContent(const RegistrationChange& change);
// "房间…的登记修改已经保存，不需要重新保存。"
PostingThatStands ChangeThatStands(const RegistrationChange& change, const QString& room);

// Writes a change: the usage row (only while the guest is still in the
// room) and the remark of the bill (while it is open), in one transaction
// that records change.key. `press` receives how the press ended.
ChangeOutcome ChangeRegistration(CADODatabase& main, const RegistrationChange& change, QString* message = nullptr,
                                 PressEnd* press = nullptr);

} // namespace roomreg
