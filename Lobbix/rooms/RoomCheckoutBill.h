#pragma once
// The open bill of a guest room as the room checkout shows it: every usage
// row of the bill (rooms already left included), the room charges still due
// now, the stored lines (consumption, the night audit's room rent, gifts and
// free lines) and what the header says was paid. Widget-free; the dialog
// turns the lines into its list rows.

#include <common/BillLock.h>
#include <rooms/RoomChargeCalculator.h>

#include <tags/BillItem.h>

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

class CADODatabase;

// One usage row of the bill, for the room tree.
struct RoomCheckoutUsage {
    int key = 0;          // nkdbhsysy
    QString room;         // strbhname
    bool left = false;    // nztbz 1
};

// One row of the checkout list: its record and the texts it does not hold.
struct RoomCheckoutLine {
    std::unique_ptr<CBillItem> item;
    QDateTime time;       // "时间": the arrival for room charges, dtjlsj for stored lines
    QString typeText;     // "类型": the rate name, "消费", "赠送" or "免费"
    QString account;      // "账号": the operator for room charges, strdlzh for stored lines
    QString remark;       // "备注": strbz of a stored line
    int roomIndex = 0;    // nbhIndex of the room a room charge is for
};

struct RoomCheckoutBill {
    QString billNo;                        // strkdh
    std::vector<RoomCheckoutUsage> usage;  // in key order
    // Room charges first (in usage order), then the stored lines of kind 2,
    // kind 5 and the gift and free lines, each by room and time.
    std::vector<RoomCheckoutLine> lines;
    int chargedRooms = 0;   // usage rows whose room charge is computed (nbjsbjf 0)
    lobbix::LinesStamp lineStamp; // tbl_jz_bkxfb rows as loaded
    int occupiedRooms = 0;  // usage rows still in use
    // The guest of the last usage row.
    QString guestName;      // strname
    QString idKind;         // strzjlx
    QString idNumber;       // strzjhm
    // The header.
    bool hasHeader = false;
    double paidTotal = 0.0;   // ffkje
    double paidCash = 0.0;    // fxj
    double paidCard = 0.0;    // fyhk
    double paidPreAuth = 0.0; // fySq
    double paidMember = 0.0;  // fhyk
    int guestKind = 0;        // nlblx
    QString remark;           // strbz
    QString memberNo;         // fkh
};

// What the load depends on besides the database.
struct RoomCheckoutLoadSettings {
    int venueKind = 0;
    RoomChargeSettings charges;
    QString operatorName;               // shown as the account of room charges
    std::function<bool()> askOvertime;  // the overtime question ("是否加收加时费?")
};

// What a bill's load reads before any room is charged: every usage row
// with its stay, the days whose rent the bill holds, the stored lines and
// the header, all as of one moment. Widget-free and free of questions: the
// rooms are charged from it (roomcheckout::ChargeBill) where the overtime
// question can be asked, off the thread that read it.
struct RoomCheckoutRows {
    struct Usage {
        RoomCheckoutUsage usage;
        bool charged = false;  // nbjsbjf 0: its room charge is computed
        RoomStay stay;         // ends `now` for a room still in use
        QString department;    // strbmmc
        int roomIndex = 0;     // nbhIndex
        QString rateName;      // the rate's name ("类型")
    };
    QString billNo;
    std::vector<Usage> usage;  // in key order
    std::set<std::pair<QString, QString>> postedDays; // room and the day's stamp
    RoomCheckoutBill rest;     // the guest, the stored lines and their stamp, the header
};

namespace roomcheckout {

// The item name of every room-charge line.
QString RoomChargeName();

// The bill of an occupied room of the venue kind; empty when the room is
// not occupied in that kind. The room is compared exactly.
QString OccupiedBillOf(CADODatabase& db, const QString& room, int venueKind);

// Loads every usage row and line of `billNo`, all as of one moment; `now`
// ends the rooms still in use. A read that fails throws it as
// lobbix::BillReadFailure, `bill` left empty: a bill read in part is never
// shown, nor one whose payments could not be read as paid nothing.
void LoadBill(CADODatabase& db, const QString& billNo, const QDateTime& now,
              const RoomCheckoutLoadSettings& settings, RoomCheckoutBill& bill);

// LoadBill's reads alone, as of one moment; `now` ends the rooms still in
// use, `venueKind` names the rates. Throws lobbix::BillReadFailure as
// LoadBill does, `rows` left empty.
void ReadBillRows(CADODatabase& db, const QString& billNo, const QDateTime& now, int venueKind,
                  RoomCheckoutRows& rows);

// The bill LoadBill gives of `rows`: the room charges still due, each
// room's rent already posted left out (the overtime question asked at most
// once, as `settings` says), then the stored lines. Reads nothing.
RoomCheckoutBill ChargeBill(RoomCheckoutRows rows, const RoomCheckoutLoadSettings& settings);

} // namespace roomcheckout
