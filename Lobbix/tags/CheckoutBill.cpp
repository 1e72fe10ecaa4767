/*
 * Reads everything a checkout needs about one bill into a CheckoutBill: usage rows, charges
 * computed from them, stored consumption and the header. LoadBill wraps the reads and LoadBillRows
 * performs them in a fixed order, so bill.lines holds computed charges first, then minimum-group
 * lines, lines outside the minimum and gifts. Time charges are calculated as of the moment the
 * caller passes in and are not written back. The remaining functions are small lookups that lead
 * from a number or a usage row to its bill, or from a bill to its numbers.
 */
#include "CheckoutBill.h"

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>

#include <common/BillLock.h>
#include <common/Codes.h>

#include <platform/DateTime.h>

#include <QHash>

namespace checkout {

// An empty result covers a failed read as well as a number that is not occupied, so a caller
// cannot tell the two apart.
QString OccupiedBillOf(CADODatabase& db, const QString& number, int venueKind)
{
    CADORecordset rs(&db);
    if (!rs.Open(QStringLiteral("select * from tbl_base_bhsz where strbhname=? and nbhzt=1 and nxtlbIndex=?"),
                 {number, venueKind})
        || rs.IsEOF())
        return QString();
    return rs.FieldString(QStringLiteral("strkdh"));
}

// Tells whether the typed text can already be taken as complete. With numbers 10 and 101, "10"
// gives false because 101 begins with it, while "101" gives true; an equal number does not count
// as longer. A failed read gives false, the same answer as when a longer number exists.
bool NoLongerNumberBeginsWith(CADODatabase& db, const QString& text, int venueKind)
{
    // Compared here rather than with LIKE, so '%' and '_' typed stay plain characters.
    CADORecordset rs(&db);
    if (!rs.Open(QStringLiteral("select strbhname from tbl_base_bhsz where nxtlbIndex=?"), {venueKind}))
        return false;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        const QString number = rs.FieldString(0);
        if (number.size() > text.size() && number.startsWith(text))
            return false;
    }
    return true;
}

namespace {

// Appends the stored lines one query selects, all marked with the given kind. The kind comes from
// the caller's choice of query and is not read from the row.
void LoadLines(CADORecordset& rs, const QString& sql, const QString& billNo, int kind, CheckoutBill& bill)
{
    if (!rs.Open(sql, {billNo}))
        return;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        CheckoutLine line;
        line.item = std::make_unique<CBillItem>();
        CBillItem& item = *line.item;
        // Gifts carry id 0 although they have a row, so the id alone does not mark a line as
        // computed.
        item.m_nId = kind == BillItemGift ? 0 : rs.FieldInt(QStringLiteral("nxfjlsy"));
        item.m_strName = rs.FieldString(QStringLiteral("strxfxmname"));
        item.m_fPrice = rs.FieldFloat(QStringLiteral("fjg"));
        item.m_fQuantity = rs.FieldFloat(QStringLiteral("fsm"));
        item.m_fDiscount = rs.FieldFloat(QStringLiteral("fxfzkl"));
        item.m_nNoDiscount = rs.FieldInt(QStringLiteral("nybdz"));
        item.m_nKind = kind;
        line.time = rs.FieldODT(QStringLiteral("dtjlsj"));
        line.number = rs.FieldString(QStringLiteral("strbhname"));
        line.account = rs.FieldString(QStringLiteral("strdlzh"));
        bill.lines.push_back(std::move(line));
        // Only stored rows enter the stamp. Computed time charges change with the clock and stay
        // out of it.
        bill.lineStamp.Add(rs);
    }
}

// LoadBill's reads, each failure thrown.
void LoadBillRows(CADODatabase& db, const QString& billNo, const QDateTime& now, const CheckoutLoadSettings& settings,
                  CheckoutBill& bill);

} // namespace

void LoadBill(CADODatabase& db, const QString& billNo, const QDateTime& now, const CheckoutLoadSettings& settings,
              CheckoutBill& bill)
{
    try {
        lobbix::ReadBillAtOneMoment(db, [&] { LoadBillRows(db, billNo, now, settings, bill); });
    } catch (const CAdoError&) {
        // Rows may already have been added when a read fails, so the bill is emptied before the
        // error goes on and the caller never holds half of one.
        bill = CheckoutBill();
        throw;
    }
}

namespace {

void LoadBillRows(CADODatabase& db, const QString& billNo, const QDateTime& now, const CheckoutLoadSettings& settings,
                  CheckoutBill& bill)
{
    bill.billNo = billNo;
    // The code below appends and adds up, so lists and sums start empty; otherwise loading into a
    // used CheckoutBill would double its lines.
    bill.usage.clear();
    bill.lines.clear();
    bill.minChargeSum = 0.0;
    bill.openUsageCount = 0;
    bill.lineStamp = {};
    bill.unreadableTimes.clear();

    const TimeChargeCalculator calculator(settings.timeCharge);
    CADORecordset rs(&db);
    // The item name of each number, looked up once per number.
    QHash<int, QString> lineNames;
    if (rs.Open(QStringLiteral("select * from tbl_jz_kdbhsyb where strkdh=? order by nkdbhsysy"), {billNo})) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            const int numberId = rs.FieldInt(QStringLiteral("nbhIndex"));
            auto name = lineNames.find(numberId);
            if (name == lineNames.end()) {
                CADORecordset names(&db);
                QString text;
                if (names.Open(QStringLiteral("select strXmmc from tbl_base_bhsz where nbhIndex=?"), {numberId})
                    && !names.IsEOF())
                    text = names.FieldString(0);
                // An empty name is kept too, so a number without one is not looked up again. The
                // iterator stays good for this pass, as the next insert comes only with a later
                // row.
                name = lineNames.insert(numberId, text);
            }

            CheckoutUsageRecord record;
            record.key = rs.FieldInt(QStringLiteral("nkdbhsysy"));
            record.number = rs.FieldString(QStringLiteral("strbhname"));
            const int usage = rs.FieldInt(QStringLiteral("nztbz"));
            record.left = usage == Value(lobbix::UsageState::Left);
            // A row in neither state is still listed and charged; it just does not count as open.
            if (usage == Value(lobbix::UsageState::InUse))
                ++bill.openUsageCount;
            bill.usage.push_back(record);

            const double minimum = rs.FieldFloat(QStringLiteral("fzdxf"));
            // With a minimum of 50 and 3 persons, the row adds 50 when the setting is per number
            // and 150 when it is per person.
            bill.minChargeSum += settings.minimumPerNumber != 0
                                     ? minimum
                                     : rs.FieldInt(QStringLiteral("nddrs")) * minimum;

            const UsageTariff tariff = UsageTariff::FromRecordset(rs);
            QStringList unreadable;
            const std::vector<TimeChargeLine> charges = calculator.Compute(tariff, *name, now, &unreadable);
            // Each text is prefixed with its number, since one bill can gather unreadable times
            // from several.
            for (const QString& text : unreadable)
                bill.unreadableTimes << QStringLiteral("%1: %2").arg(record.number, text);
            for (const TimeChargeLine& charge : charges) {
                CheckoutLine line;
                line.item = std::make_unique<CBillItem>();
                charge.FillBillItem(*line.item);
                line.time = charge.time;
                line.number = charge.number;
                bill.lines.push_back(std::move(line));
            }
        }
    }

    // The three queries split the bill's rows without overlap: nzs decides first, and nbjrzdxf
    // matters only where nzs is 0, so a gift never lands in a charged group. Ordering by nxfjlsy
    // last fixes the sequence of lines with the same number and time. The recordset is reused,
    // which works because the usage loop above has finished with it.
    LoadLines(rs,
              QStringLiteral("select * from tbl_jz_bkxfb where strkdh=? and nzs=0 and nbjrzdxf=0 "
                             "order by strbhname,dtjlsj,nxfjlsy"),
              billNo, BillItemMinimumGroup, bill);
    LoadLines(rs,
              QStringLiteral("select * from tbl_jz_bkxfb where strkdh=? and nzs=0 and nbjrzdxf=1 "
                             "order by strbhname,dtjlsj,nxfjlsy"),
              billNo, BillItemOutsideMinimum, bill);
    LoadLines(rs,
              QStringLiteral("select * from tbl_jz_bkxfb where strkdh=? and nzs<>0 order by strbhname,dtjlsj,nxfjlsy"),
              billNo, BillItemGift, bill);

    // A missing header row is no error here: the usage and lines read above stay in the bill.
    if (rs.Open(QStringLiteral("select * from tbl_jz_kdjl where strkdh=?"), {billNo}) && !rs.IsEOF()) {
        bill.hasHeader = true;
        bill.discountRate = rs.FieldFloat(QStringLiteral("fzk"));
        bill.paid = rs.FieldFloat(QStringLiteral("ffkje"));
        bill.printCount = rs.FieldInt(QStringLiteral("ndycs"));
        bill.openTime = platform::FormatDateTime(rs.FieldODT(QStringLiteral("dtkdsj")));
    }
}

} // namespace

// Every number is followed by a semicolon, the last one too: 101 and 102 give "101;102;". The list
// is empty when the query returns nothing.
QString NumberList(CADODatabase& db, const QString& billNo)
{
    QString list;
    // The recordset Query returns is owned here and freed on return; a null one ends the loop
    // before it starts.
    const std::unique_ptr<CADORecordset> rs(
        db.Query(QStringLiteral("select strbhname from tbl_jz_kdbhsyb where strkdh=? order by nkdbhsysy"), {billNo}));
    for (; rs && !rs->IsEOF(); rs->MoveNext())
        list += rs->FieldString(0) + QLatin1Char(';');
    return list;
}

// Leads back from a usage key, as held in CheckoutUsageRecord::key, to the bill number. The result
// is empty when no row has that key.
QString BillOfUsageRecord(CADODatabase& db, int usageKey)
{
    const std::unique_ptr<CADORecordset> rs(
        db.Query(QStringLiteral("select strkdh from tbl_jz_kdbhsyb where nkdbhsysy=?"), {usageKey}));
    return rs && !rs->IsEOF() ? rs->FieldString(0) : QString();
}

} // namespace checkout
