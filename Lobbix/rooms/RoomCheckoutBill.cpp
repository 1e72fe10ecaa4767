/*
 * Builds the bill that the room checkout shows, in two stages. ReadBillRows collects the usage
 * rows, posted rent days, stored lines and header within one consistent read; ChargeBill then
 * computes the room charges from those rows without touching the database. LoadBill simply runs
 * both in turn. RoomCheckoutRows carries the data between the stages, with its `rest` member being
 * a bill already half filled, which ChargeBill takes over and completes.
 */
#include "RoomCheckoutBill.h"

#include <common/Codes.h>
#include <common/NameLookups.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>

#include <platform/DateTime.h>

#include <map>
#include <set>

namespace roomcheckout {

namespace {

using lobbix::UsageState;
using lobbix::Value;

// The stored lines of a bill, each row exactly once: a line of any other
// LineKind than normal or gift (free lines, nzs 3) is shown as free and
// counted nowhere, so the bill still settles.
struct StoredLineQuery {
    const char* condition;
    int kind;
    const char* typeText;
};
// The conditions split the lines without overlap. A line with nzs 0 goes to the first or second
// query by nbjrzdxf, one with nzs 1 to the third, and one with nzs 3 or NULL to the fourth. The
// NULL tests are needed because NULL satisfies neither = nor <> in SQL, so such a line would drop
// out of the bill. The order here is also the order of the stored lines in the bill.
const StoredLineQuery kStoredLines[] = {
    {"nzs=0 and (nbjrzdxf=0 or nbjrzdxf is null)", BillItemMinimumGroup, "消费"},
    {"nzs=0 and nbjrzdxf<>0", BillItemOutsideMinimum, "消费"},
    {"nzs=1", BillItemGift, "赠送"},
    {"(nzs<>0 and nzs<>1) or nzs is null", BillItemGift, "免费"},
};

// The days whose room rent the bill already holds, by room and the day's
// stamp. The bill's lines are read and its rent kept here: with the item's
// name in the statement, SQLite without statistics may search the item's
// index and walk every rent line of the venue's history.
std::set<std::pair<QString, QString>> PostedRoomRent(CADODatabase& db, const QString& billNo)
{
    std::set<std::pair<QString, QString>> days;
    CADORecordset rs(&db);
    // Rent is recognised by item name after reading. The day is kept as FormatDateTime text, and
    // ChargeBill must format the days it looks up with the same function or no posted day would
    // match.
    const QString rent = RoomChargeName();
    if (rs.Open(QStringLiteral("select strbhname, dtjlsj, strxfxmname from tbl_jz_bkxfb where strkdh=?"), {billNo}))
        for (; !rs.IsEOF(); rs.MoveNext())
            if (rs.FieldString(2) == rent)
                days.emplace(rs.FieldString(0), platform::FormatDateTime(rs.FieldODT(1)));
    return days;
}

// LoadBill's reads, each failure thrown.
void ReadRows(CADODatabase& db, const QString& billNo, const QDateTime& now, int venueKind, RoomCheckoutRows& rows);

} // namespace

QString RoomChargeName()
{
    // PostedRoomRent compares stored lines with this text. If it changed, rent stored under the
    // former name would no longer be recognised and those days would be charged again.
    return QStringLiteral("房费");
}

QString OccupiedBillOf(CADODatabase& db, const QString& room, int venueKind)
{
    // A failed read and a room that is not occupied both give an empty string; the caller cannot
    // tell them apart from the result.
    CADORecordset rs(&db);
    if (!rs.Open(QStringLiteral("select strkdh from tbl_base_bhsz where strbhname=? and nbhzt=? and nxtlbIndex=?"),
                 {room, Value(lobbix::NumberState::Occupied), venueKind})
        || rs.IsEOF())
        return QString();
    return rs.FieldString(0);
}

void LoadBill(CADODatabase& db, const QString& billNo, const QDateTime& now,
              const RoomCheckoutLoadSettings& settings, RoomCheckoutBill& bill)
{
    // Cleared before reading, so when ReadBillRows throws, the caller does not keep the lines of
    // an earlier load.
    bill = RoomCheckoutBill();
    RoomCheckoutRows rows;
    // The charging stays outside the read, so a wait for the answer to the overtime question does
    // not hold the read open.
    ReadBillRows(db, billNo, now, settings.venueKind, rows);
    bill = ChargeBill(std::move(rows), settings);
}

void ReadBillRows(CADODatabase& db, const QString& billNo, const QDateTime& now, int venueKind,
                  RoomCheckoutRows& rows)
{
    try {
        lobbix::ReadBillAtOneMoment(db, [&] { ReadRows(db, billNo, now, venueKind, rows); });
    } catch (const CAdoError&) {
        // Some rows may already be filled when a later read throws. They are dropped before the
        // exception goes on.
        rows = RoomCheckoutRows();
        throw;
    }
}

RoomCheckoutBill ChargeBill(RoomCheckoutRows rows, const RoomCheckoutLoadSettings& settings)
{
    RoomCheckoutBill bill = std::move(rows.rest);
    bill.billNo = rows.billNo;
    // The stored lines are set aside so that the room charges can go in first; they are appended
    // again at the end. The lines own their items, hence the moves.
    std::vector<RoomCheckoutLine> stored = std::move(bill.lines);
    bill.lines.clear();

    const RoomChargeCalculator calculator(settings.charges);
    // Created once, outside the loop, so that one answer serves every room; an object per room
    // could ask again for each.
    OvertimeQuestion question(settings.charges.askOvertime == 1, settings.askOvertime);
    for (const RoomCheckoutRows::Usage& row : rows.usage) {
        bill.usage.push_back(row.usage);
        // Counted before the no-charge test, so a free room still in use counts as occupied though
        // it adds no charge line.
        if (!row.usage.left)
            ++bill.occupiedRooms;
        if (!row.charged)
            continue;
        ++bill.chargedRooms;
        // Tells the calculator whether a day's rent is already on the bill. The room is part of
        // the key: rent posted for 305 leaves the same day of 306 still due.
        const auto posted = [&](const QDateTime& day) {
            return rows.postedDays.count({row.usage.room, platform::FormatDateTime(day)}) > 0;
        };
        for (const RoomChargeLine& charge : calculator.Charge(row.stay, question, posted)) {
            RoomCheckoutLine line;
            line.item = std::make_unique<CBillItem>();
            CBillItem& item = *line.item;
            item.m_strName = RoomChargeName();
            item.m_fPrice = charge.price;
            item.m_fQuantity = charge.quantity;
            item.m_fDiscount = 1.0;
            item.m_nKind = BillItemTimeCharge;
            item.m_strNumber = row.usage.room;
            item.m_strDept = row.department;
            line.time = row.stay.start;
            line.typeText = row.rateName;
            line.account = settings.operatorName;
            line.roomIndex = row.roomIndex;
            bill.lines.push_back(std::move(line));
        }
    }
    for (RoomCheckoutLine& line : stored)
        bill.lines.push_back(std::move(line));
    return bill;
}

namespace {

void ReadRows(CADODatabase& db, const QString& billNo, const QDateTime& now, int venueKind, RoomCheckoutRows& rows)
{
    // Starts from empty rows, so running it again on the same object cannot double any line.
    rows = RoomCheckoutRows();
    rows.billNo = billNo;
    RoomCheckoutBill& bill = rows.rest;

    // Read once for the whole bill, however many rooms and days it holds.
    rows.postedDays = PostedRoomRent(db, billNo);
    // Keeps each rate's name after its first lookup: three rooms on two rate modes cost two
    // lookups.
    std::map<int, QString> rateNames;
    CADORecordset rs(&db);
    if (rs.Open(QStringLiteral("select * from tbl_jz_kdbhsyb where strkdh=? order by nkdbhsysy"), {billNo})) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            // Overwritten by each row, so the last one in key order remains.
            bill.guestName = rs.FieldString(QStringLiteral("strname"));
            bill.idKind = rs.FieldString(QStringLiteral("strzjlx"));
            bill.idNumber = rs.FieldString(QStringLiteral("strzjhm"));

            RoomCheckoutRows::Usage row;
            row.usage.key = rs.FieldInt(QStringLiteral("nkdbhsysy"));
            row.usage.room = rs.FieldString(QStringLiteral("strbhname"));
            row.usage.left = rs.FieldInt(QStringLiteral("nztbz")) == Value(UsageState::Left);
            row.charged = rs.FieldInt(QStringLiteral("nbjsbjf")) == 0;
            // For a room without charge the stay, department and rate name keep their defaults;
            // ChargeBill skips the row before using them.
            if (row.charged) {
                row.stay.start = rs.FieldODT(QStringLiteral("dtkssj"));
                // The check-in already fills dtjssj, so a room in use has an end stored as well.
                // The state decides, not whether the field is empty: a room still in use is
                // charged up to `now`.
                row.stay.end = row.usage.left ? rs.FieldODT(QStringLiteral("dtjssj")) : now;
                row.stay.rateMode = rs.FieldInt(QStringLiteral("nfs"));
                row.stay.price = rs.FieldFloat(QStringLiteral("fjg"));
                row.department = rs.FieldString(QStringLiteral("strbmmc"));
                row.roomIndex = rs.FieldInt(QStringLiteral("nbhIndex"));
                auto rateName = rateNames.find(row.stay.rateMode);
                if (rateName == rateNames.end())
                    rateName =
                        rateNames.emplace(row.stay.rateMode, lobbix::RoomTypeName(&db, venueKind, row.stay.rateMode))
                            .first;
                row.rateName = rateName->second;
            }
            rows.usage.push_back(std::move(row));
        }
    }

    for (const StoredLineQuery& query : kStoredLines) {
        if (!rs.Open(QStringLiteral("select * from tbl_jz_bkxfb where strkdh=? and (%1) "
                                    "order by strbhname,dtjlsj,nxfjlsy")
                         .arg(QLatin1String(query.condition)),
                     {billNo}))
            continue;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            RoomCheckoutLine line;
            line.item = std::make_unique<CBillItem>();
            CBillItem& item = *line.item;
            // Free lines carry the gift kind too, so both get id 0 and cannot be traced back to
            // their stored row through the item.
            item.m_nId = query.kind == BillItemGift ? 0 : rs.FieldInt(QStringLiteral("nxfjlsy"));
            item.m_strName = rs.FieldString(QStringLiteral("strxfxmname"));
            item.m_fPrice = rs.FieldFloat(QStringLiteral("fjg"));
            item.m_fQuantity = rs.FieldFloat(QStringLiteral("fsm"));
            item.m_fDiscount = rs.FieldFloat(QStringLiteral("fxfzkl"));
            item.m_nNoDiscount = rs.FieldInt(QStringLiteral("nybdz"));
            item.m_nKind = query.kind;
            item.m_strNumber = rs.FieldString(QStringLiteral("strbhname"));
            line.time = rs.FieldODT(QStringLiteral("dtjlsj"));
            line.typeText = QString::fromUtf8(query.typeText);
            line.account = rs.FieldString(QStringLiteral("strdlzh"));
            line.remark = rs.FieldString(QStringLiteral("strbz"));
            line.roomIndex = rs.FieldInt(QStringLiteral("nbhIndex"));
            bill.lines.push_back(std::move(line));
            // Must run while the recordset still stands on this row. Gift and free lines enter the
            // stamp as well.
            bill.lineStamp.Add(rs);
        }
    }

    // Without a header row hasHeader stays false, which tells zero payments that were read from
    // amounts that were not there.
    if (rs.Open(QStringLiteral("select * from tbl_jz_kdjl where strkdh=?"), {billNo}) && !rs.IsEOF()) {
        bill.hasHeader = true;
        bill.paidTotal = rs.FieldFloat(QStringLiteral("ffkje"));
        bill.paidCash = rs.FieldFloat(QStringLiteral("fxj"));
        bill.paidCard = rs.FieldFloat(QStringLiteral("fyhk"));
        bill.paidPreAuth = rs.FieldFloat(QStringLiteral("fySq"));
        bill.paidMember = rs.FieldFloat(QStringLiteral("fhyk"));
        bill.guestKind = rs.FieldInt(QStringLiteral("nlblx"));
        bill.remark = rs.FieldString(QStringLiteral("strbz"));
        bill.memberNo = rs.FieldString(QStringLiteral("fkh"));
    }
}

} // namespace

} // namespace roomcheckout
