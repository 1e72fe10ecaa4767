/*
 * Splits, merges, re-registers and retimes open bills in the main database. Each edit hands its
 * work to Post, which runs it as one posting under the press key; inside, the work locks its
 * bills, checks what it read, writes the rows and ends with a log line. A check that fails calls
 * lobbix::Refuse with a BillEditOutcome, which Post puts into the result. Bill numbers and keys
 * found by the work leave it through variables captured by reference and reach the result only
 * when the outcome is Done. The content functions describe the same inputs for the press series.
 */
#include "BillEdits.h"

#include <common/BillLock.h>
#include <common/Codes.h>
#include <common/ColumnSizes.h>
#include <common/NameLookups.h>
#include <money/MemberMoney.h>
#include <common/Numbering.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>

#include <platform/DateTime.h>
#include <platform/Gbk.h>
#include <platform/Money.h>

#include <QStringList>

#include <functional>

namespace billedits {

namespace {

using lobbix::NumberState;
using lobbix::UsageState;
using lobbix::Value;

constexpr int kLogTextBytes = 2056; // tbl_system_logm.strsj

// Runs `work` as one posting of the main database alone under `key` (none
// kept when empty); a refusal or a failure writes nothing and a failure is
// told as the failed `step`.
BillEditResult Post(CADODatabase& main, const QString& key, const QString& step, const std::function<void()>& work)
{
    lobbix::MoneyPostingSteps steps;
    steps.key = key;
    // The work writes through the database it has captured itself, so the parameter stays unnamed.
    steps.writeMain = [&](CADODatabase&) { work(); };
    const lobbix::MoneyPostingResult posted = lobbix::PostMemberMoney(main, nullptr, steps);
    // Failed is the starting value; only an end as posted, already posted or refused replaces it
    // below.
    BillEditResult result{BillEditOutcome::Failed, posted.message, {}, 0, lobbix::EndOf(posted)};
    switch (posted.end) {
    case lobbix::MoneyEnd::AlreadyPosted:
    case lobbix::MoneyEnd::Posted: result.outcome = BillEditOutcome::Done; break;
    // The works in this namespace refuse with BillEditOutcome values, so the number the refusal
    // carries is cast back to one.
    case lobbix::MoneyEnd::Refused: result.outcome = static_cast<BillEditOutcome>(posted.refusal); break;
    default:
        // A lost session says for itself what became of the edit.
        if (posted.message != tablor::ConnectionLostText()
            && posted.message != tablor::ConnectionLostOutcomeUnknownText())
            result.message = QStringLiteral("%1失败。\n%2").arg(step, posted.message);
        break;
    }
    return result;
}

// Returns how many rows the statement changed. Updates that name the expected state in their where
// clause compare it with 1 to learn whether the row was still in that state.
long Execute(CADODatabase& db, const QString& sql, const QVariantList& params)
{
    CADORecordset rs(&db);
    long affected = 0;
    rs.Execute(sql, params, &affected);
    return affected;
}

// Called as the last step inside a posting, so the log line and the edit it tells of stand or fall
// together. The text is cut by its GBK length, since a split of many numbers can make it long.
void WriteLog(CADODatabase& db, int account, const QDateTime& now, const QString& text)
{
    Execute(db, QStringLiteral("insert into tbl_system_logm (nzhindex,Datecz,strsj) values (?,?,?)"),
            {account, platform::FormatDateTime(now), platform::CutGbk(text, kLogTextBytes)});
}

// Needs a recordset that stands on a row and holds all the columns read here, which is why the
// callers select the whole row.
UsageRecordRow RowOf(CADORecordset& rs)
{
    UsageRecordRow row;
    row.key = rs.FieldInt(QStringLiteral("nkdbhsysy"));
    row.numberId = rs.FieldInt(QStringLiteral("nbhIndex"));
    row.number = rs.FieldString(QStringLiteral("strbhname"));
    row.persons = rs.FieldInt(QStringLiteral("nddrs"));
    row.timingMode = rs.FieldInt(QStringLiteral("nfs"));
    row.start = rs.FieldODT(QStringLiteral("dtkssj"));
    row.end = rs.FieldODT(QStringLiteral("dtjssj"));
    // Every state other than InUse counts as left, not only Left itself.
    row.left = rs.FieldInt(QStringLiteral("nztbz")) != Value(UsageState::InUse);
    return row;
}

// What ReadOccupied found for a number. Merge and ReRegister fill one before the lock and another
// after it, and go on only if both name the same bill.
struct OccupiedNumber {
    int id = 0;
    QString billNo;
};

// The occupied number of the venue kind; false when there is none.
bool ReadOccupied(CADODatabase& db, const QString& number, int venueKind, OccupiedNumber& out)
{
    // The order by nbhIndex makes repeated reads agree: should several rows match, the one with
    // the lowest index is taken each time, so the reads before and after a lock can be compared.
    CADORecordset rs(&db);
    rs.Open(QStringLiteral("select * from tbl_base_bhsz where strbhname=? and nbhzt=? and nxtlbIndex=? "
                           "order by nbhIndex"),
            {number, Value(NumberState::Occupied), venueKind});
    if (rs.IsEOF())
        return false;
    out.id = rs.FieldInt(QStringLiteral("nbhIndex"));
    out.billNo = rs.FieldString(QStringLiteral("strkdh"));
    return true;
}

// Reads the records that have left as well as those in use, in key order. Split needs both: the
// ones in use to find the chosen keys, the others to refuse the bill.
std::vector<UsageRecordRow> ReadRecords(CADODatabase& db, const QString& billNo)
{
    std::vector<UsageRecordRow> rows;
    CADORecordset rs(&db);
    rs.Open(QStringLiteral("select * from tbl_jz_kdbhsyb where strkdh=? order by nkdbhsysy"), {billNo});
    for (; !rs.IsEOF(); rs.MoveNext())
        rows.push_back(RowOf(rs));
    return rows;
}

// Adds the header of the bill that a split creates, open and with its amounts at zero. What was
// paid so far stays on the header of the old bill, as Split moves records and lines but no
// amounts.
void WriteNewHeader(CADODatabase& db, const SplitInput& input, const QString& billNo)
{
    const QString empty = QStringLiteral("");
    CADORecordset rs(&db);
    // A comparison with NULL is never true in SQL, so no row comes back; the recordset is opened
    // only to give AddNew its columns.
    rs.Open(QStringLiteral("select * from tbl_jz_kdjl where strkdh=NULL"));
    rs.AddNew();
    rs.SetField(QStringLiteral("strkdh"), billNo);
    rs.SetField(QStringLiteral("dtkdsj"), input.now);
    rs.SetField(QStringLiteral("nzdzt"), Value(lobbix::BillState::Open));
    rs.SetField(QStringLiteral("nlxbh"), 0);
    rs.SetField(QStringLiteral("fzk"), 1.0);
    rs.SetField(QStringLiteral("strzkyy"), empty);
    for (const char* amount : {"fjcfy", "fjzje", "fxszr", "ffkje", "fxj", "fdjq", "fhyk"})
        rs.SetField(QLatin1String(amount), 0.0);
    rs.SetField(QStringLiteral("fkh"), empty);
    rs.SetField(QStringLiteral("fyhk"), 0.0);
    rs.SetField(QStringLiteral("strdjh"), empty);
    rs.SetField(QStringLiteral("dtjzsj"), input.now);
    rs.SetField(QStringLiteral("nzhindex"), input.account);
    rs.SetField(QStringLiteral("strdlzh"), lobbix::OperatorNameOf(db, input.account, QString()));
    rs.SetField(QStringLiteral("strywy"), empty);
    rs.SetField(QStringLiteral("strydr"), empty);
    rs.SetField(QStringLiteral("strbz"), empty);
    rs.SetField(QStringLiteral("nxtlbIndex"), input.venueKind);
    rs.SetField(QStringLiteral("fyj"), 0.0);
    rs.SetField(QStringLiteral("ndycs"), 0);
    rs.Update();
}

// The rows that follow a number from bill `from` to bill `to`: its lines,
// the dispatch rows of those lines, its technician services and returned lines.
void MoveNumberRows(CADODatabase& db, const QString& from, const QString& to, int numberId, int venueKind)
{
    // Has to run before the lines themselves are moved: the subquery finds them under the old bill
    // number, and after the next update it would find none, leaving the dispatch rows on the old
    // bill.
    Execute(db,
            QStringLiteral("update tbl_dy_dydl set strkdh=? where strkdh=? and nxfjlsy in "
                           "(select nxfjlsy from tbl_jz_bkxfb where strkdh=? and nbhIndex=? and nxtlbIndex=?)"),
            {to, from, from, numberId, venueKind});
    Execute(db, QStringLiteral("update tbl_jz_bkxfb set strkdh=? where strkdh=? and nbhIndex=? and nxtlbIndex=?"),
            {to, from, numberId, venueKind});
    // By the bill's index: "+0" keeps the number's index, which holds every
    // service the number ever had, out of the plan (SQLite without
    // statistics would take either).
    Execute(db, QStringLiteral("update tbl_js_jssz set strkdh=? where strkdh=? and nbhIndex+0=?"), {to, from, numberId});
    Execute(db, QStringLiteral("update tbl_jz_xfthlb set strkdh=? where strkdh=? and nbhIndex=?"), {to, from, numberId});
}

// A single remark is returned as it is. Two are joined by a full-width semicolon, the first bill's
// in front, and the result is cut to the size of the remark column, so an overlong pair loses the
// end of the second.
QString JoinRemarks(const QString& first, const QString& second)
{
    if (second.isEmpty())
        return first;
    if (first.isEmpty())
        return second;
    return platform::CutGbk(first + QStringLiteral("；") + second, columnsize::kBillRemark);
}

} // namespace

// Finds the bill through its occupied number, then reads all its usage records. If either Open
// reports a failure, the outcome keeps its initial value, so a caller must look at the outcome
// before it uses the records.
LoadedBill LoadBill(CADODatabase& main, const QString& number, int venueKind)
{
    LoadedBill bill;
    CADORecordset rs(&main);
    if (!rs.Open(QStringLiteral("select * from tbl_base_bhsz where strbhname=? and nbhzt=? and nxtlbIndex=? "
                                "order by nbhIndex"),
                 {number, Value(NumberState::Occupied), venueKind}))
        return bill;
    if (rs.IsEOF()) {
        bill.outcome = BillEditOutcome::NotOccupied;
        return bill;
    }
    bill.billNo = rs.FieldString(QStringLiteral("strkdh"));
    CADORecordset records(&main);
    if (!records.Open(QStringLiteral("select * from tbl_jz_kdbhsyb where strkdh=? order by nkdbhsysy"), {bill.billNo}))
        return bill;
    for (; !records.IsEOF(); records.MoveNext())
        bill.records.push_back(RowOf(records));
    // Set only after both reads went through; a bill number alone does not mean that the records
    // are there.
    bill.outcome = BillEditOutcome::Done;
    return bill;
}

// Reads by bill number, without asking whether a number is still occupied. An empty list stands
// both for a bill without records and for a read that Open reported as failed.
std::vector<UsageRecordRow> RecordsOfBill(CADODatabase& main, const QString& billNo)
{
    std::vector<UsageRecordRow> rows;
    CADORecordset rs(&main);
    if (!rs.Open(QStringLiteral("select * from tbl_jz_kdbhsyb where strkdh=? order by nkdbhsysy"), {billNo}))
        return rows;
    for (; !rs.IsEOF(); rs.MoveNext())
        rows.push_back(RowOf(rs));
    return rows;
}

// Loads as LoadBill does, then turns down a bill on which someone has left. Split makes the same
// check again inside its posting, because the bill can change while the dialog is open.
LoadedBill LoadBillForSplit(CADODatabase& main, const QString& number, int venueKind)
{
    LoadedBill bill = LoadBill(main, number, venueKind);
    if (bill.outcome != BillEditOutcome::Done)
        return bill;
    for (const UsageRecordRow& row : bill.records)
        if (row.left) {
            bill.outcome = BillEditOutcome::SomeoneLeft;
            // The bill number stays, but no records are handed out that could be offered for a
            // choice.
            bill.records.clear();
            return bill;
        }
    return bill;
}

// Moves the chosen usage records, with their numbers and lines, to a new bill. For records 11, 12
// and 13 with 12 chosen, the new bill gets 12 and the old one keeps 11 and 13.
BillEditResult Split(CADODatabase& main, const SplitInput& input)
{
    // Answered before Post, so an empty choice starts no posting under the press key.
    if (input.moving.empty())
        return {BillEditOutcome::NothingChosen, {}, {}, 0};
    // Declared outside the work, which assigns it, so that the number is still there for the
    // result once Post has returned.
    QString newBill;
    BillEditResult result = Post(main, input.pressKey, QStringLiteral("分拆账单"), [&] {
        // The bill must still be open: a settled bill is split by nobody.
        if (!lobbix::LockOpenBill(main, input.billNo))
            lobbix::Refuse(BillEditOutcome::RecordGone);
        // Read again under the lock instead of relying on the dialog's list, which may be older
        // than the last change to the bill.
        const std::vector<UsageRecordRow> records = ReadRecords(main, input.billNo);
        std::vector<UsageRecordRow> moving;
        // Each chosen key must still be on this bill and in use. One that moved away or has left
        // since the dialog read the bill refuses the whole split, not just that record.
        for (int key : input.moving) {
            bool found = false;
            for (const UsageRecordRow& row : records)
                if (row.key == key && !row.left) {
                    moving.push_back(row);
                    found = true;
                }
            if (!found)
                lobbix::Refuse(BillEditOutcome::RecordGone);
        }
        // The chosen records have passed the test above, so what this finds is a record that was
        // not chosen and has left.
        for (const UsageRecordRow& row : records)
            if (row.left)
                lobbix::Refuse(BillEditOutcome::SomeoneLeft);
        // At least one record has to stay behind: of three records two may move, while three
        // fulfil 3 >= 3 and are refused.
        if (moving.size() >= records.size())
            lobbix::Refuse(BillEditOutcome::WholeBill);
        // Taken after the checks on the records, so a choice that they refuse never asks for a
        // number.
        newBill = lobbix::TakeBillNumber(main, input.now, input.shiftStart, input.venueKind);
        WriteNewHeader(main, input, newBill);
        QStringList names;
        for (const UsageRecordRow& row : moving) {
            // The number is pointed to the new bill only if it still names the old one. The usage
            // record's update that follows is the one whose count decides.
            Execute(main, QStringLiteral("update tbl_base_bhsz set strkdh=? where nbhIndex=? and strkdh=?"),
                    {newBill, row.numberId, input.billNo});
            // The where clause repeats what was checked above, and exactly one row must change. A
            // key given twice and not refused before ends here too: its first pass has already
            // changed strkdh, so the second changes no row.
            if (Execute(main,
                        QStringLiteral("update tbl_jz_kdbhsyb set strkdh=? where nkdbhsysy=? and strkdh=? "
                                       "and nztbz=?"),
                        {newBill, row.key, input.billNo, Value(UsageState::InUse)})
                != 1)
                lobbix::Refuse(BillEditOutcome::RecordGone);
            MoveNumberRows(main, input.billNo, newBill, row.numberId, input.venueKind);
            names << row.number;
        }
        WriteLog(main, input.account, input.now,
                 QStringLiteral("拆分账单%1，牌号%2转入新单号%3").arg(input.billNo, names.join(u','), newBill));
    });
    if (result.outcome == BillEditOutcome::Done) {
        result.billNo = newBill;
    }
    return result;
}

// Brings the second number's bill into the first's: rows, paid amounts and remark move over, and
// the second header is deleted. The order of the two numbers matters, since the first bill's
// number is the one that survives.
BillEditResult Merge(CADODatabase& main, const MergeInput& input)
{
    OccupiedNumber first;
    OccupiedNumber second;
    BillEditResult result = Post(main, input.pressKey, QStringLiteral("合并账单"), [&] {
        // These first reads only find out which two bills have to be locked; nothing is written on
        // their strength alone.
        if (!ReadOccupied(main, input.first, input.venueKind, first))
            lobbix::Refuse(BillEditOutcome::NotOccupied);
        if (!ReadOccupied(main, input.second, input.venueKind, second))
            lobbix::Refuse(BillEditOutcome::NotOccupied);
        // Two numbers of one bill have nothing to merge. Going on would add the header's amounts
        // to themselves and then delete that same header.
        if (first.billNo == second.billNo)
            lobbix::Refuse(BillEditOutcome::SameBill);
        // Both bills held, then both numbers read again: a bill settled or
        // a number moved meanwhile is refused.
        if (!lobbix::LockOpenBills(main, {first.billNo, second.billNo}))
            lobbix::Refuse(BillEditOutcome::NotOccupied);
        OccupiedNumber heldFirst;
        OccupiedNumber heldSecond;
        if (!ReadOccupied(main, input.first, input.venueKind, heldFirst)
            || !ReadOccupied(main, input.second, input.venueKind, heldSecond)
            || heldFirst.billNo != first.billNo || heldSecond.billNo != second.billNo)
            lobbix::Refuse(BillEditOutcome::NotOccupied);
        const QString& bill1 = first.billNo;
        const QString& bill2 = second.billNo;

        // Bill 2's header is read and deleted in this transaction, so a
        // payment posted to it meanwhile is either added here or refused.
        double amounts[7] = {0, 0, 0, 0, 0, 0, 0};
        QString card;
        QString remark;
        {
            CADORecordset header(&main);
            header.Open(QStringLiteral("select * from tbl_jz_kdjl where strkdh=?"), {bill2});
            if (!header.IsEOF()) {
                int i = 0;
                // The order of these columns is the order of the parameters in the update below,
                // from ffkje in amounts[0] to fyj in amounts[6]; a column added to one has to be
                // added at the same place in the other. Without a header row the amounts stay
                // zero.
                for (const char* column : {"ffkje", "fxj", "fdjq", "fhyk", "fyhk", "fySq", "fyj"})
                    amounts[i++] = header.FieldFloat(QLatin1String(column));
                card = header.FieldString(QStringLiteral("fkh"));
                remark = header.FieldString(QStringLiteral("strbz"));
            }
        }
        QString firstCard;
        QString firstRemark;
        {
            CADORecordset header(&main);
            header.Open(QStringLiteral("select fkh, strbz from tbl_jz_kdjl where strkdh=?"), {bill1});
            if (!header.IsEOF()) {
                firstCard = header.FieldString(0);
                firstRemark = header.FieldString(1);
            }
        }
        // A bill's stored value is one member's, so its checkout can give
        // back to that member what the bill does not use: two bills'
        // stored value comes together only when both are one member's,
        // and never when either names no member.
        const lobbix::PaidBefore firstHeld = lobbix::ReadPaidBefore(main, bill1);
        const lobbix::PaidBefore secondHeld = lobbix::ReadPaidBefore(main, bill2);
        // The refusal carries the second bill's member along only when the first bill names one;
        // otherwise its text is empty.
        if (lobbix::StoredValuesOfTwoMembers(firstHeld, secondHeld))
            lobbix::Refuse(BillEditOutcome::StoredValueOfAnotherMember,
                               firstHeld.member.isEmpty() ? QString() : secondHeld.member);
        // The merged bill names the member its stored value came from.
        if (!money::IsZero(firstHeld.storedValue) && !firstHeld.member.isEmpty())
            firstCard = firstHeld.member;
        else if (!money::IsZero(secondHeld.storedValue) && !secondHeld.member.isEmpty())
            firstCard = secondHeld.member;
        // A merge takes the whole bill, so these updates go by bill number alone. Unlike in a
        // split, records that have left come along too.
        Execute(main, QStringLiteral("update tbl_base_bhsz set strkdh=? where strkdh=?"), {bill1, bill2});
        Execute(main, QStringLiteral("update tbl_jz_kdbhsyb set strkdh=? where strkdh=?"), {bill1, bill2});
        // An empty column of bill 1 counts as 0, because in SQL NULL plus a number is NULL and the
        // amount of bill 2 would be lost. With 30 on bill 1 and 50 on bill 2 the column becomes
        // 80; with NULL and 50 it becomes 50. The second bill's card is used only if no card was
        // found for the first.
        Execute(main,
                QStringLiteral("update tbl_jz_kdjl set ffkje=coalesce(ffkje,0)+?,fxj=coalesce(fxj,0)+?,"
                               "fdjq=coalesce(fdjq,0)+?,fhyk=coalesce(fhyk,0)+?,fyhk=coalesce(fyhk,0)+?,"
                               "fySq=coalesce(fySq,0)+?,fyj=coalesce(fyj,0)+?,fkh=?,strbz=? where strkdh=?"),
                {amounts[0], amounts[1], amounts[2], amounts[3], amounts[4], amounts[5], amounts[6],
                 firstCard.isEmpty() ? card : firstCard, JoinRemarks(firstRemark, remark), bill1});
        // Its amounts were added to bill 1 by the update before, in the same posting, so they are
        // counted once whether the merge goes through or not.
        Execute(main, QStringLiteral("delete from tbl_jz_kdjl where strkdh=?"), {bill2});
        Execute(main, QStringLiteral("update tbl_jz_bkxfb set strkdh=?  where strkdh=?"), {bill1, bill2});
        // Each of these tables names its bill in strkdh, and a row left behind would point to a
        // header that is gone. The table name is put into the text because a placeholder can stand
        // only for a value.
        for (const char* table :
             {"tbl_js_jssz", "tbl_jz_xfthlb", "tbl_dy_dydl", "tbl_print_dyxh", "tbl_jz_DepositPoints"})
            Execute(main, QStringLiteral("update %1 set strkdh=? where strkdh=?").arg(QLatin1String(table)),
                    {bill1, bill2});
        WriteLog(main, input.account, input.now, QStringLiteral("合并账单，废弃单号%1").arg(bill2));
    });
    if (result.outcome == BillEditOutcome::Done) {
        result.billNo = first.billNo;
    }
    return result;
}

// Closes the number's record in use and adds a copy to the same bill that runs from now in the
// chosen timing mode. Re-registered at 12:00, a record begun at 10:00 ends at 12:00 as Left, and
// the new one starts at 12:00.
BillEditResult ReRegister(CADODatabase& main, const ReRegisterInput& input)
{
    if (input.number.isEmpty())
        return {BillEditOutcome::EmptyNumber, {}, {}, 0};
    QString billNo;
    int newKey = 0;
    BillEditResult result = Post(main, input.pressKey, QStringLiteral("重新登记"), [&] {
        // Read, lock, read again: the first read tells which bill to lock, and the second makes
        // sure that the number did not move to another bill before the lock was held.
        OccupiedNumber number;
        if (!ReadOccupied(main, input.number, input.venueKind, number))
            lobbix::Refuse(BillEditOutcome::NoRecordInUse);
        OccupiedNumber held;
        if (!lobbix::LockOpenBill(main, number.billNo) || !ReadOccupied(main, input.number, input.venueKind, held)
            || held.billNo != number.billNo)
            lobbix::Refuse(BillEditOutcome::NoRecordInUse);
        billNo = number.billNo;
        // Ordered by falling key, so if several records match, the newest is the one closed and
        // copied.
        CADORecordset old(&main);
        old.Open(QStringLiteral("select * from tbl_jz_kdbhsyb where strbhname=? and strkdh=? and nxtlbIndex=? "
                                "and nztbz=? order by nkdbhsysy desc"),
                 {input.number, billNo, input.venueKind, Value(UsageState::InUse)});
        if (old.IsEOF())
            lobbix::Refuse(BillEditOutcome::NoRecordInUse);
        const int oldKey = old.FieldInt(QStringLiteral("nkdbhsysy"));
        // Closed first, and only while still in use: of two desks
        // re-registering one number, the second finds nothing in use.
        if (Execute(main, QStringLiteral("update tbl_jz_kdbhsyb set dtjssj=?,nztbz=? where nkdbhsysy=? and nztbz=?"),
                    {input.now, Value(UsageState::Left), oldKey, Value(UsageState::InUse)})
            != 1)
            lobbix::Refuse(BillEditOutcome::NoRecordInUse);

        CADORecordset added(&main);
        added.Open(QStringLiteral("select * from tbl_jz_kdbhsyb where nkdbhsysy=NULL"));
        added.AddNew();
        // The three lists carry the old record's columns over, each read and written as the type
        // of its list. The start, end, state, timing mode and fzdxf are missing from them on
        // purpose: they get their own values below. A column in neither place is not carried over.
        for (const char* column : {"nlxbh", "nbhIndex", "nbossbz", "nxtlbIndex", "nsds", "nddrs", "nbjybdz",
                                   "njsfwf", "nfzjs", "nzdsj", "nbjsbjf"})
            added.SetField(QLatin1String(column), old.FieldInt(QLatin1String(column)));
        for (const char* column : {"strkdh", "strbhname", "strname", "strzjhm", "strdysdks", "strdesdks",
                                   "strdssdks", "strfwfsd", "ffwfjssd", "strbmmc", "strzjlx", "strJtzz",
                                   "strLxdh"})
            added.SetField(QLatin1String(column), old.FieldString(QLatin1String(column)));
        for (const char* column : {"fjg", "fwyjg", "fbtjg", "fdesdjs", "fdesdbd", "fdssdjs", "fdssdbd",
                                   "fdysdbdsc", "fdesdbdsc", "fdssdbdsc", "fbjzkl", "fdysdbdhjs", "fdesdbdhjs",
                                   "fdssdbdhjs", "fjsfwfjs"})
            added.SetField(QLatin1String(column), old.FieldFloat(QLatin1String(column)));
        added.SetField(QStringLiteral("dtkssj"), input.now);
        // The end starts out equal to the start, so an end time alone does not show that a record
        // is over; nztbz does.
        added.SetField(QStringLiteral("dtjssj"), input.now);
        added.SetField(QStringLiteral("nztbz"), Value(UsageState::InUse));
        added.SetField(QStringLiteral("nfs"), input.timingMode);
        // The minimum consumption stays with the record it was agreed on.
        added.SetField(QStringLiteral("fzdxf"), 0.0);
        added.Update();
        // No key is set among the fields above, so it can be read only after Update has stored the
        // row.
        newKey = added.FieldInt(QStringLiteral("nkdbhsysy"));
        WriteLog(main, input.account, input.now,
                 QStringLiteral("重新登记%1，账单%2").arg(input.number, billNo));
    });
    if (result.outcome == BillEditOutcome::Done) {
        result.billNo = billNo;
        result.newKey = newKey;
    }
    return result;
}

// Writes to `row` only on success. False covers both a read that failed and a key without a
// record, and leaves the caller's row as it was.
bool ReadRecord(CADODatabase& main, int key, UsageRecordRow& row)
{
    CADORecordset rs(&main);
    if (!rs.Open(QStringLiteral("select * from tbl_jz_kdbhsyb where nkdbhsysy=?"), {key}) || rs.IsEOF())
        return false;
    row = RowOf(rs);
    return true;
}

// Changes the timing mode and the number of persons of one usage record in a single update, so
// both are always written, even if only one of them differs.
BillEditResult SetModeAndPersons(CADODatabase& main, int key, int timingMode, int persons, int account,
                                 const QDateTime& now, const QString& pressKey)
{
    QString billNo;
    BillEditResult result = Post(main, pressKey, QStringLiteral("更换设置"), [&] {
        // The caller passes only the record's key, so the bill to lock has to be looked up from
        // the record first.
        CADORecordset rs(&main);
        rs.Open(QStringLiteral("select strkdh, strbhname from tbl_jz_kdbhsyb where nkdbhsysy=?"), {key});
        if (rs.IsEOF())
            lobbix::Refuse(BillEditOutcome::RecordGone);
        billNo = rs.FieldString(0);
        const QString number = rs.FieldString(1);
        // What the checkout charges changes only on an open bill.
        if (!lobbix::LockOpenBill(main, billNo))
            lobbix::Refuse(BillEditOutcome::RecordGone);
        Execute(main, QStringLiteral("update tbl_jz_kdbhsyb set nfs=?,nddrs=? where nkdbhsysy=?"),
                {timingMode, persons, key});
        // The three texts fill %1 to %3 in one pass; the number of persons then takes the marker
        // that remains.
        WriteLog(main, account, now,
                 QStringLiteral("更换登记%1，账单%2，类型%3，人数%4")
                     .arg(number, billNo, ListModeLabel(timingMode))
                     .arg(persons));
    });
    if (result.outcome == BillEditOutcome::Done) {
        result.billNo = billNo;
    }
    return result;
}

// Sets the start of a usage record and, for one that has left, its end. It can turn a running
// record into one that has left, but never the other way round.
BillEditResult SetTiming(CADODatabase& main, const TimingInput& input)
{
    QString billNo;
    BillEditResult result = Post(main, input.pressKey, QStringLiteral("计时设置"), [&] {
        UsageRecordRow row;
        CADORecordset rs(&main);
        rs.Open(QStringLiteral("select * from tbl_jz_kdbhsyb where nkdbhsysy=?"), {input.key});
        if (rs.IsEOF())
            lobbix::Refuse(BillEditOutcome::RecordGone);
        row = RowOf(rs);
        billNo = rs.FieldString(QStringLiteral("strkdh"));
        if (!lobbix::LockOpenBill(main, billNo))
            lobbix::Refuse(BillEditOutcome::RecordGone);
        // A record already stored as left stays so even if the input does not say it, and
        // input.end is then checked and written as well.
        const bool left = input.left || row.left;
        // Equal times pass: 14:00 to 14:00 is accepted, 14:00 to 13:59 is refused.
        if (left && input.end < input.start)
            lobbix::Refuse(BillEditOutcome::EndBeforeStart);
        // Asked only of a running record, and only when the input brings a valid current time; a
        // start equal to that time passes.
        if (!left && input.now.isValid() && input.start > input.now)
            lobbix::Refuse(BillEditOutcome::StartInFuture);
        // Only this branch touches the state and the end; for a running record both columns keep
        // what they hold.
        if (left)
            Execute(main, QStringLiteral("update tbl_jz_kdbhsyb set dtkssj=?,nztbz=?,dtjssj=? where nkdbhsysy=?"),
                    {input.start, Value(UsageState::Left), input.end, input.key});
        else
            Execute(main, QStringLiteral("update tbl_jz_kdbhsyb set dtkssj=? where nkdbhsysy=?"),
                    {input.start, input.key});
        QString text = QStringLiteral("计时设置%1，账单%2，开始%3").arg(row.number, billNo,
                                                                       platform::FormatDateTime(input.start));
        if (left)
            text += QStringLiteral("，结束%1").arg(platform::FormatDateTime(input.end));
        // Without a valid current time the log line is dated with the record's start.
        WriteLog(main, input.account, input.now.isValid() ? input.now : input.start, text);
    });
    if (result.outcome == BillEditOutcome::Done) {
        result.billNo = billNo;
    }
    return result;
}

// Holds the bill and one entry for each chosen key, in the order given. The time, shift start and
// account are left out, so the same choice pressed again later gives the same content.
PressContent SplitContent(const SplitInput& input)
{
    PressContent content;
    content.Text("press", QStringLiteral("split")).Text("bill", input.billNo);
    for (int key : input.moving)
        content.Count("usage", key);
    return content;
}

// First and second are kept apart by name: the same two numbers the other way round are a
// different press, because another bill would survive.
PressContent MergeContent(const MergeInput& input)
{
    return PressContent()
        .Text("press", QStringLiteral("merge"))
        .Text("first", input.first)
        .Text("second", input.second)
        .Count("venueKind", input.venueKind);
}

// The timing mode belongs to the content, so the same number pressed with another mode is not the
// same press.
PressContent ReRegisterContent(const ReRegisterInput& input)
{
    return PressContent()
        .Text("press", QStringLiteral("reregister"))
        .Text("number", input.number)
        .Count("mode", input.timingMode)
        .Count("venueKind", input.venueKind);
}

// Covers the record and the two values written to it; the account and time that SetModeAndPersons
// also takes are left out.
PressContent ModeAndPersonsContent(int key, int timingMode, int persons)
{
    return PressContent()
        .Text("press", QStringLiteral("mode"))
        .Count("usage", key)
        .Count("mode", timingMode)
        .Count("persons", persons);
}

// The end counts only when input.left is set; otherwise it is written as empty, so an end time
// that has no effect cannot make two presses differ. Qt::ISODate has no milliseconds, so
// 10:00:05.200 and 10:00:05.700 give the same text.
PressContent TimingContent(const TimingInput& input)
{
    return PressContent()
        .Text("press", QStringLiteral("timing"))
        .Count("usage", input.key)
        .Text("start", input.start.toString(Qt::ISODate))
        .Text("end", input.left ? input.end.toString(Qt::ISODate) : QString())
        .Count("left", input.left ? 1 : 0);
}

// Also supplies the wording for the log line of SetModeAndPersons. A number that matches none of
// the cases gets the last label, so the text is never empty.
QString ListModeLabel(int timingMode)
{
    switch (static_cast<lobbix::TimingMode>(timingMode)) {
    case lobbix::TimingMode::Timed: return QStringLiteral("计时");
    case lobbix::TimingMode::AllDayFlat: return QStringLiteral("全天包断");
    case lobbix::TimingMode::AllDayFlatThenTimed: return QStringLiteral("全天包断计时");
    case lobbix::TimingMode::FlatPerSegment: return QStringLiteral("分时包断");
    case lobbix::TimingMode::FlatThenTimed: return QStringLiteral("包断后计时");
    default: return QStringLiteral("计时后包断");
    }
}

} // namespace billedits
