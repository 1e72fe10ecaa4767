/*
 * Edits and reads bills of the earlier hand-tag model: splitting a tag off, swapping a tag,
 * merging two bills, correcting how a bill was settled, and numbering its checkout. The four edits
 * run inside Guarded, as one posting of the main database, where a broken rule is raised with
 * lobbix::Refuse and undoes what was written before it. A tag's link to its bill lives in three
 * tables, the tag itself, the bill's tag lines and its consumption lines, so the edits change them
 * together. The Content and ThatStands functions describe a press, so that a repeat can be
 * recognised and explained. The serial functions follow a path of their own: a number is taken
 * once for a bill and read back afterwards.
 */
#include "OldTagBillEdits.h"

#include "OldTagTotals.h"

#include <common/BillLock.h>
#include <common/Codes.h>
#include <common/Numbering.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>
#include <Varnik/Global.h>
#include <Varnik/TwoDatabasePosting.h>

#include <platform/AmountParser.h>
#include <platform/Gbk.h>
#include <platform/Money.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

namespace oldtags {

namespace {

using lobbix::TagBillState;
using lobbix::TagState;
using lobbix::Value;

constexpr int kRemarkBytes = 1000; // strBeiZhu

// Returns the number of rows changed. SwapTag relies on it to notice that the new tag was taken in
// the meantime.
long Execute(CADODatabase& db, const QString& sql, const QVariantList& params)
{
    CADORecordset rs(&db);
    long affected = 0;
    rs.Execute(sql, params, &affected);
    return affected;
}

// Reads the first column of the first row; no row counts as 0.
int CountOf(CADODatabase& db, const QString& sql, const QVariantList& params)
{
    CADORecordset rs(&db);
    rs.Open(sql, params);
    return rs.IsEOF() ? 0 : rs.FieldInt(0);
}

// Takes the bill's lock, as every writer of a bill does, and tells whether
// it is checked out.
bool CheckedOut(CADODatabase& db, const QString& billId)
{
    // The value 1 alone means checked out. The lock is taken even when the caller merely wants the
    // answer, so later writes in the same posting rest on it.
    return lobbix::LockTagBill(db, billId) == 1;
}

// The tag in use named `name`: its id and bill; false when there is none.
bool TagInUse(CADODatabase& db, const QString& name, int& tagId, QString& billId)
{
    CADORecordset rs(&db);
    // With several tags of one name in use, the lowest id is chosen. The out parameters are left
    // untouched when nothing is found.
    rs.Open(QStringLiteral("select ishoupaiid,strSpkaidanhao from tbl_Base_ShouPai where strSpName=? and nSpstate=? "
                           "order by ishoupaiid"),
            {name, Value(TagState::InUse)});
    if (rs.IsEOF())
        return false;
    tagId = rs.FieldInt(0);
    billId = rs.FieldString(1);
    return true;
}

// An unknown type costs 0.0, so in SwapTag it counts as the cheapest.
double PriceOf(CADODatabase& db, int type)
{
    CADORecordset rs(&db);
    rs.Open(QStringLiteral("select fdanjia from tbl_Base_menpiao where nmenpiaoid=?"), {type});
    return rs.IsEOF() ? 0.0 : rs.FieldFloat(0);
}

// Runs `work` as one posting of the main database alone under `key`
// (none kept when empty): a refusal or a failure writes nothing.
BillEditResult Guarded(CADODatabase& main, const QString& key, const PostingThatStands& stands,
                       const std::function<void()>& work)
{
    lobbix::MoneyPostingSteps steps;
    steps.key = key;
    steps.stands = stands;
    steps.writeMain = [&](CADODatabase&) { work(); };
    const lobbix::MoneyPostingResult posted = lobbix::PostMemberMoney(main, nullptr, steps);
    // Starts as Failed, so an end the switch does not name stays a failure. The message and the
    // press end are passed on in every case.
    BillEditResult result{BillEditOutcome::Failed, posted.message, lobbix::EndOf(posted)};
    switch (posted.end) {
    // Done by an earlier press of the key: `message` tells what stands.
    case lobbix::MoneyEnd::AlreadyPosted:
    case lobbix::MoneyEnd::Posted: result.outcome = BillEditOutcome::Done; break;
    // The refusal number is cast straight back, so work may refuse only with BillEditOutcome
    // values; another enum's value would come out as an unrelated outcome.
    case lobbix::MoneyEnd::Refused: result.outcome = static_cast<BillEditOutcome>(posted.refusal); break;
    default: break;
    }
    return result;
}

// Both limits are inclusive; NaN and infinity fail the first test.
bool AmountValid(double amount)
{
    return std::isfinite(amount) && amount >= money::kPaymentField.minimum && amount <= money::kPaymentField.maximum;
}

} // namespace

// The leading "press" field keeps a split apart from other kinds of press that carry similar
// values.
PressContent SplitContent(const QString& billId, int tagId, const QString& newBillId)
{
    return PressContent()
        .Text("press", QStringLiteral("split"))
        .Text("bill", billId)
        .Count("tag", tagId)
        .Text("newBill", newBillId);
}

PostingThatStands SplitThatStands(const QString& stayingTag, const QString& tagName, const QString& newBillTag)
{
    PostingThatStands stands{QStringLiteral("分拆"), QStringLiteral("办理"), 0.0, QString()};
    // An empty newBillTag stands for a bill still to be opened; otherwise the target is named by a
    // tag already on it.
    const QString into =
        newBillTag.isEmpty() ? QStringLiteral("新账单") : QStringLiteral("手牌%1的账单").arg(newBillTag);
    // The three values go in with one arg call, so a tag name that itself contains %1 is not
    // replaced again. Tag 15 leaving tag 12 for the bill of tag 20 reads 手牌15从手牌12的账单分到手牌20的账单.
    stands.what = QStringLiteral("手牌%1从手牌%2的账单分到%3").arg(tagName, stayingTag, into);
    return stands;
}

// The two tags are kept under separate names, so 12 to 15 and 15 to 12 are different presses.
PressContent SwapContent(const QString& oldTag, const QString& newTag)
{
    return PressContent().Text("press", QStringLiteral("swap")).Text("old", oldTag).Text("new", newTag);
}

PostingThatStands SwapThatStands(const QString& oldTag, const QString& newTag)
{
    PostingThatStands stands{QStringLiteral("更换手牌"), QStringLiteral("办理"), 0.0, QString()};
    stands.what = QStringLiteral("手牌%1换%2").arg(oldTag, newTag);
    return stands;
}

// The order matters here as well: the bill of tag1 remains and that of tag2 goes away.
PressContent MergeContent(const QString& tag1, const QString& tag2)
{
    return PressContent().Text("press", QStringLiteral("merge")).Text("tag1", tag1).Text("tag2", tag2);
}

PostingThatStands MergeThatStands(const QString& tag1, const QString& tag2)
{
    PostingThatStands stands{QStringLiteral("合并"), QStringLiteral("办理"), 0.0, QString()};
    // The placeholders are out of order on purpose of the sentence: with tag1 12 and tag2 15 it
    // reads 手牌15的账单并入手牌12的账单.
    stands.what = QStringLiteral("手牌%2的账单并入手牌%1的账单").arg(tag1, tag2);
    return stands;
}

// Holds what the desk entered. change.now and change.key are left out, so the same entry pressed
// again later has the same content.
PressContent ChangeContent(const SettlementChange& change)
{
    return PressContent()
        .Text("press", QStringLiteral("change"))
        .Text("bill", change.billId)
        .Count("mode", change.mode)
        .Text("remark", change.remark)
        .Amount("settle", change.settleAmount)
        .Amount("cash", change.cash)
        .Amount("voucher", change.voucher)
        .Amount("stored", change.storedValue)
        .Amount("card", change.creditCard);
}

PostingThatStands ChangeThatStands(const SettlementChange& change)
{
    PostingThatStands stands{QStringLiteral("结账修改"), QStringLiteral("保存"), 0.0, QString()};
    stands.what = QStringLiteral("账单%1的结账方式修改").arg(change.billId);
    return stands;
}

// Moves one tag with its consumption from billId to newBillId, which may be a new bill or an
// existing one. The checks run before the first write, and each write names the old bill as well
// as the tag.
BillEditResult MoveTagToBill(CADODatabase& main, const QString& billId, int tagId, const QString& newBillId,
                             int account, const QDateTime& now, const QString& key)
{
    return Guarded(main, key, {}, [&] {
        // At least two tag lines are needed, so that one stays behind and the old bill is not left
        // without a tag. An empty bill id is answered the same way.
        if (billId.isEmpty()
            || CountOf(main, QStringLiteral("select count(*) from tbl_Guest_KaiDan_bxlist where strKaiDanID=?"), {billId})
                   <= 1)
            lobbix::Refuse(BillEditOutcome::LastTag);
        // Both conditions must hold for the refusal: some line of the bill has nstop 1, and the
        // line of this very tag has nbossbz 1. A BOSS tag may leave a bill that has no such line.
        if (CountOf(main,
                    QStringLiteral("select count(*) from tbl_Guest_KaiDan_bxlist where strKaiDanID=? and nstop=1"),
                    {billId})
                > 0
            && CountOf(main,
                       QStringLiteral("select count(*) from tbl_Guest_KaiDan_bxlist where strKaiDanID=? and "
                                      "ishoupaiid=? and nbossbz=1"),
                       {billId, tagId})
                   > 0)
            lobbix::Refuse(BillEditOutcome::BossCannotLeave);
        if (CheckedOut(main, billId))
            lobbix::Refuse(BillEditOutcome::SplitSettled);
        // Asked after the bill's lock is taken, so a tag that another workstation has already
        // moved off this bill is caught here. It shares the outcome of the first check.
        if (CountOf(main,
                    QStringLiteral("select count(*) from tbl_Guest_KaiDan_bxlist where strKaiDanID=? and ishoupaiid=?"),
                    {billId, tagId})
            < 1)
            lobbix::Refuse(BillEditOutcome::LastTag);

        // An existing target keeps its header. A new one starts with zero amounts and not checked
        // out; now serves as both opening and stop time, and account as both recording and cashier
        // user.
        if (CountOf(main, QStringLiteral("select count(*) from tbl_Guest_KaiDan_Record where strKaiDanID=?"),
                    {newBillId})
            == 0)
            Execute(main,
                    QStringLiteral("insert into tbl_Guest_KaiDan_Record (strKaiDanID,strBeiZhu,dtKaiDanTime,dtStopTime,"
                                   "nRecordUserID,nJieZhangState,fjiesuanjine,fxiaofeijine,fXJ,fDJQ,fXYK,strsjdh,fhyk,"
                                   "strhuiyuankakao,nshoukuanUserID,bjiezhang,fmenpiao) "
                                   "values (?,'',?,?,?,0,0.0,0.0,0.0,0.0,0.0,'',0.0,'',?,0,0.0)"),
                    {newBillId, now, now, account, account});
        Execute(main, QStringLiteral("update tbl_Base_ShouPai set strSpkaidanhao=? where ishoupaiid=? and strSpkaidanhao=?"),
                {newBillId, tagId, billId});
        // A hand tag serves one bill after another, so the tag id alone could also match
        // consumption of other bills; the old bill id limits the move to this visit.
        Execute(main,
                QStringLiteral("update tbl_Guest_ConsumeList set strKaiDanbxID=? where strKaiDanbxID=? and ishoupaiid=?"),
                {newBillId, billId, tagId});
        Execute(main,
                QStringLiteral("update tbl_Guest_KaiDan_bxlist set strKaiDanID=? where strKaiDanID=? and ishoupaiid=?"),
                {newBillId, billId, tagId});
    });
}

// Replaces a guest's tag by a free one on the same bill. The price check uses the entrance price
// of the tag types, and the bill's line takes over the new type, so its later pricing follows the
// new tag.
BillEditResult SwapTag(CADODatabase& main, const QString& oldTag, const QString& newTag, const QString& key)
{
    return Guarded(main, key, SwapThatStands(oldTag, newTag), [&] {
        int oldId = 0;
        QString billId;
        if (!TagInUse(main, oldTag, oldId, billId))
            lobbix::Refuse(BillEditOutcome::OldTagNotInUse);
        int newId = 0;
        int newType = 0;
        {
            CADORecordset rs(&main);
            rs.Open(QStringLiteral("select ishoupaiid,nsfbz from tbl_Base_ShouPai where strSpName=? and nSpstate=? "
                                   "order by ishoupaiid"),
                    {newTag, Value(TagState::Free)});
            if (rs.IsEOF())
                lobbix::Refuse(BillEditOutcome::NewTagNotFree);
            newId = rs.FieldInt(0);
            newType = rs.FieldInt(1);
        }
        // The bill is known only once the old tag has been found, so its lock comes after that
        // lookup.
        if (CheckedOut(main, billId))
            lobbix::Refuse(BillEditOutcome::SwapSettled);
        int oldType = 0;
        {
            CADORecordset rs(&main);
            rs.Open(QStringLiteral("select nmenpiaoid from tbl_Guest_KaiDan_bxlist where ishoupaiid=? and strKaiDanID=? "
                                   "order by ikdspsyID"),
                    {oldId, billId});
            // -1 marks a tag without a line on the bill. Its price then counts as 0.0, and a new
            // tag of any price from zero up is accepted.
            oldType = rs.IsEOF() ? -1 : rs.FieldInt(0);
        }
        const double oldPrice = oldType < 0 ? 0.0 : PriceOf(main, oldType);
        // Compared in cents, and an equal price passes: from 48.00 a tag of 48.00 or 58.00 is
        // accepted, one of 38.00 is refused.
        if (money::CompareCents(PriceOf(main, newType), oldPrice) < 0)
            lobbix::Refuse(BillEditOutcome::CheaperTag);

        Execute(main, QStringLiteral("update tbl_Base_ShouPai set nSpstate=?,strSpkaidanhao='' where ishoupaiid=?"),
                {Value(TagState::Free), oldId});
        // The state is tested again inside the update. If another workstation took the tag after
        // the lookup above, no row changes, and the refusal also undoes the freeing of the old
        // tag.
        if (Execute(main,
                    QStringLiteral("update tbl_Base_ShouPai set nSpstate=?,strSpkaidanhao=? where ishoupaiid=? and "
                                   "nSpstate=?"),
                    {Value(TagState::InUse), billId, newId, Value(TagState::Free)})
            < 1)
            lobbix::Refuse(BillEditOutcome::NewTagNotFree);
        Execute(main,
                QStringLiteral("update tbl_Guest_ConsumeList set ishoupaiid=? where ishoupaiid=? and strKaiDanbxID=?"),
                {newId, oldId, billId});
        // The type changes along with the tag, otherwise the line would keep the entrance type of
        // the tag handed back.
        Execute(main,
                QStringLiteral("update tbl_Guest_KaiDan_bxlist set ishoupaiid=?,nmenpiaoid=? where ishoupaiid=? and "
                               "strKaiDanID=?"),
                {newId, newType, oldId, billId});
    });
}

// Moves everything on tag2's bill to tag1's bill and then removes the emptied header. All tags of
// the second bill move, not just the one named.
BillEditResult MergeTagBills(CADODatabase& main, const QString& tag1, const QString& tag2, const QString& key)
{
    return Guarded(main, key, MergeThatStands(tag1, tag2), [&] {
        int id1 = 0;
        int id2 = 0;
        QString bill1;
        QString bill2;
        if (!TagInUse(main, tag1, id1, bill1))
            lobbix::Refuse(BillEditOutcome::Tag1NotInUse);
        if (!TagInUse(main, tag2, id2, bill2))
            lobbix::Refuse(BillEditOutcome::Tag2NotInUse);
        // Without this check the last step would delete the header of the very bill that is meant
        // to remain.
        if (bill1 == bill2)
            lobbix::Refuse(BillEditOutcome::SameBill);
        // Both bills' locks in one order on every workstation.
        lobbix::LockTagBill(main, std::min(bill1, bill2));
        // Sorting the ids means that merging A into B and B into A at the same moment both lock A
        // first; one waits instead of each holding the lock the other needs.
        lobbix::LockTagBill(main, std::max(bill1, bill2));
        if (CheckedOut(main, bill1))
            lobbix::Refuse(BillEditOutcome::Bill1Settled);
        if (CheckedOut(main, bill2))
            lobbix::Refuse(BillEditOutcome::Bill2Settled);

        Execute(main, QStringLiteral("update tbl_Base_ShouPai set strSpkaidanhao=? where strSpkaidanhao=? and nSpstate=?"),
                {bill1, bill2, Value(TagState::InUse)});
        // The BOSS mark is cleared on the lines that arrive, while lines already on the first bill
        // keep theirs.
        Execute(main, QStringLiteral("update tbl_Guest_KaiDan_bxlist set strKaiDanID=?,nbossbz=0 where strKaiDanID=?"),
                {bill1, bill2});
        Execute(main, QStringLiteral("update tbl_Guest_ConsumeList set strKaiDanbxID=? where strKaiDanbxID=?"),
                {bill1, bill2});
        // Bill 2's remark stays with the guests it described.
        QString remark2;
        {
            CADORecordset rs(&main);
            rs.Open(QStringLiteral("select strBeiZhu from tbl_Guest_KaiDan_Record where strKaiDanID=?"), {bill2});
            if (!rs.IsEOF())
                remark2 = rs.FieldString(0).trimmed();
        }
        // A blank second remark leaves the first bill's text untouched. Otherwise "A" and "B"
        // become "A；B", and the cut to the byte limit takes from the end, so the first bill's
        // remark has priority.
        if (!remark2.isEmpty()) {
            CADORecordset rs(&main);
            rs.Open(QStringLiteral("select strBeiZhu from tbl_Guest_KaiDan_Record where strKaiDanID=?"), {bill1});
            const QString remark1 = rs.IsEOF() ? QString() : rs.FieldString(0);
            const QString joined = remark1.isEmpty() ? remark2 : remark1 + QStringLiteral("；") + remark2;
            Execute(main, QStringLiteral("update tbl_Guest_KaiDan_Record set strBeiZhu=? where strKaiDanID=?"),
                    {platform::CutGbk(joined, kRemarkBytes), bill1});
        }
        // Comes last, because the remark above is still read from this header.
        Execute(main, QStringLiteral("delete from tbl_Guest_KaiDan_Record where strKaiDanID=?"), {bill2});
    });
}

// Rewrites how a bill already checked out was settled. Mode 0 is paid, 1 on account, 2 free. What
// can be judged from the entry alone is checked before the posting starts; what depends on the
// stored bill is checked inside it.
BillEditResult ChangeSettlement(CADODatabase& main, const SettlementChange& change)
{
    // All five amounts are tested in every mode, even those that on account and free do not store.
    for (double amount : {change.settleAmount, change.cash, change.voucher, change.storedValue, change.creditCard})
        if (!AmountValid(amount))
            return {BillEditOutcome::InvalidAmount, QString()};
    // A mode outside 0 to 2 writes nothing and is answered as Done.
    if (change.mode < 0 || change.mode > 2)
        return {BillEditOutcome::Done, QString()};
    if (change.mode == 0) {
        // Summed in whole cents, so fractions of a double cannot tip the result. For 100.00 due,
        // 60.00 cash, 20.00 voucher and 20.00 card pass; 19.99 on the card is underpaid. Paying
        // more is accepted.
        const qint64 paid = money::ToCents(change.cash) + money::ToCents(change.voucher)
                            + money::ToCents(change.storedValue) + money::ToCents(change.creditCard);
        if (paid < money::ToCents(change.settleAmount))
            return {BillEditOutcome::Underpaid, QString()};
    }
    const QString remark = platform::CutGbk(change.remark, kRemarkBytes);
    return Guarded(main, change.key, ChangeThatStands(change), [&] {
        QDateTime stop = change.now;
        int cashier = 0;
        double memberPaid = 0;
        {
            CADORecordset rs(&main);
            rs.Open(QStringLiteral("select dtStopTime,nshoukuanUserID,bjiezhang,fhyk from tbl_Guest_KaiDan_Record "
                                   "where strKaiDanID=?"),
                    {change.billId});
            if (rs.IsEOF() || rs.FieldInt(2) != 1)
                lobbix::Refuse(BillEditOutcome::NotCheckedOut);
            // The stop time and the cashier of the original checkout identify its row in
            // tbl_Charge_UserSkjl, so they are read from the bill and not taken from the present
            // press.
            stop = rs.FieldODT(0);
            cashier = rs.FieldInt(1);
            memberPaid = rs.FieldFloat(3);
        }
        // No member balance is written here. A bill partly paid from stored value therefore cannot
        // become on account or free, and in mode 0 the stored-value part must equal, to the cent,
        // what was paid at checkout.
        if (change.mode != 0 && money::IsPositive(memberPaid))
            lobbix::Refuse(BillEditOutcome::MemberPaid);
        if (change.mode == 0 && !money::SameCents(change.storedValue, memberPaid))
            lobbix::Refuse(BillEditOutcome::StoredValueMoved);

        if (change.mode != 0) {
            const TagBillState state = change.mode == 1 ? TagBillState::OnAccount : TagBillState::Free;
            Execute(main,
                    QStringLiteral("update tbl_Guest_KaiDan_Record set strBeiZhu=?,nJieZhangState=?,fjiesuanjine=?,"
                                   "fXJ=0.0,fDJQ=0.0,fXYK=0.0,fhyk=0.0 WHERE strKaiDanID=?"),
                    {remark, Value(state), money::RoundCents(change.settleAmount), change.billId});
            // On account and free take in no money, so the cashier's takings row for this checkout
            // is removed.
            Execute(main, QStringLiteral("delete from tbl_Charge_UserSkjl where Timesksj=? and nUserID=?"), {stop, cashier});
            return;
        }
        // The order is fixed by the placeholders below: settlement, cash, voucher, card, stored
        // value. The bill update, the insert and the takings update all use this one list, so a
        // change of order must be made in all three statements.
        const QVariantList amounts{money::RoundCents(change.settleAmount), money::RoundCents(change.cash),
                                   money::RoundCents(change.voucher), money::RoundCents(change.creditCard),
                                   money::RoundCents(change.storedValue)};
        Execute(main,
                QStringLiteral("update tbl_Guest_KaiDan_Record set strBeiZhu=?,nJieZhangState=?,fjiesuanjine=?,fXJ=?,"
                               "fDJQ=?,fXYK=?,fhyk=? WHERE strKaiDanID=?"),
                QVariantList{remark, Value(TagBillState::Settled)} + amounts + QVariantList{change.billId});
        // The row is missing when the bill was on account or free before, since that change
        // deletes it; paying then has to create it again.
        if (CountOf(main, QStringLiteral("select count(*) from tbl_Charge_UserSkjl where Timesksj=? and nUserID=?"),
                    {stop, cashier})
            == 0)
            Execute(main,
                    QStringLiteral("insert into tbl_Charge_UserSkjl (nUserID,Timesksj,fjiesuanjine,fxiaofeijine,"
                                   "nEmployeeID,fxj,fdjq,fxyk,strsjdh,fhyk,strhuiyuankakao) "
                                   "values (?,?,?,0,0,?,?,?,'',?,'')"),
                    QVariantList{cashier, stop} + amounts);
        else
            Execute(main,
                    QStringLiteral("update tbl_Charge_UserSkjl set fjiesuanjine=?,fxj=?,fdjq=?,fxyk=?,fhyk=? "
                                   "where Timesksj=? and nUserID=?"),
                    amounts + QVariantList{stop, cashier});
    });
}

// Returns the bill's checkout number and takes a new one only if the bill has none. Called again
// with an empty key, it reads the number back unchanged.
QString SerialText(CADODatabase& main, const QString& billId, const QDateTime& now, const QString& shiftStart,
                   const QString& key)
{
    int serial = 0;
    QDateTime printed;
    main.RunInTransaction([&] {
        CADORecordset rs(&main);
        rs.Open(QStringLiteral("SELECT nPrintXuhao,DatePrint FROM tbl_jiezhangxuhaobiao WHERE strKaiDanID=?"), {billId});
        if (!rs.IsEOF()) {
            serial = rs.FieldInt(0);
            printed = rs.FieldODT(1);
            return;
        }
        // Taking the number, tying it to the bill and recording the key share one transaction.
        // Thus a recorded key proves that the bill has its number, which TakeSerialOnce depends
        // on.
        serial = TakeCheckoutSerial(main, now, shiftStart);
        printed = now;
        Execute(main, QStringLiteral("insert into tbl_jiezhangxuhaobiao (strKaiDanID,DatePrint,nPrintXuhao) values (?,?,?)"),
                {billId, now, serial});
        if (!key.isEmpty())
            RecordPostingKey(main, key);
    });
    // The date comes from the stored print time, not from now, so a number read back days later
    // still has the same text.
    const QDate day = lobbix::BusinessDayAt(printed, shiftStart).start.date();
    // Year in four digits, month and day in two, serial in six: serial 42 on 5 March ends in
    // 0305000042.
    return QStringLiteral("%1%2%3%4")
        .arg(day.year(), 4, 10, QLatin1Char('0'))
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.day(), 2, 10, QLatin1Char('0'))
        .arg(serial, 6, 10, QLatin1Char('0'));
}

// The fee is passed in, so the caller can use the one from the header it has just read.
double ChangeDialogTotal(CADODatabase& main, const QString& billId, double bathFee)
{
    return bathFee + ConsumptionTotal(ReadLines(main, billId));
}

PressContent SerialContent(const QString& billId)
{
    return PressContent().Text("press", QStringLiteral("serial")).Text("bill", billId);
}

// Takes the bill's number as a press, so that opening the dialog again after a lost answer does
// not take a second one. Errors are thrown to the caller, after the press has been closed with its
// fate.
QString TakeSerialOnce(CADODatabase& main, PressSeries& serials, const QString& billId,
                       const QDateTime& now, const QString& shiftStart)
{
    QString text;
    std::optional<CAdoError> failure;
    PostingThatStands stands{QStringLiteral("结账序号"), QStringLiteral("取号"), 0.0, QString()};
    stands.what = QStringLiteral("账单%1的结账序号").arg(billId);
    const PressAnswer answer =
        serials.Press(&main, nullptr, SerialContent(billId), stands, [&](const QString& key) {
            PressEnd end;
            try {
                text = SerialText(main, billId, now, shiftStart, key);
                end.fate = PressFate::Posted;
                return end;
            } catch (const CAdoError& error) {
                // Kept and thrown after Press returns, so the series still gets its end. Errors
                // other than a lost connection with unknown outcome need no further question and
                // end here.
                failure = error;
                if (!tablor::IsConnectionLost(error) || error.Description() != tablor::ConnectionLostOutcomeUnknownText())
                    return end;
            }
            // The commit's answer was lost: its key says whether it was done.
            try {
                // The key was written in the number's own transaction: found means the commit went
                // through, and the number can be read back.
                if (PostingKeyRecorded(main, key)) {
                    // Taken: the desk is told nothing only once it is read.
                    text = SerialText(main, billId, now, shiftStart);
                    // Dropped only after the number has been read; if that read fails, the first
                    // error is still there to be thrown.
                    failure.reset();
                    end.fate = PressFate::Posted;
                }
            } catch (const CAdoError&) {
                // The key could not be asked for or the number not read, so the press stays open
                // as unknown.
                end.fate = PressFate::Unknown;
            }
            return end;
        });
    switch (answer.step) {
    // Whether the earlier attempt took a number is still open, so none is taken now.
    case PressAnswer::Step::EarlierNotKnown: throw CAdoError(answer.told);
    // The serial an earlier opening took stands: it is read, nothing taken.
    // It is the bill's own, so one taken by another dialog is the same serial.
    case PressAnswer::Step::EarlierStands:
    case PressAnswer::Step::SameNotTaken:
    case PressAnswer::Step::ChangedNotTaken: return SerialText(main, billId, now, shiftStart);
    case PressAnswer::Step::Pressed: break;
    }
    if (failure)
        throw *failure;
    return text;
}

// Collects what the settlement change dialog shows. The number is taken first and separately,
// because it may write, while the bill is read afterwards as one consistent picture.
ChangeDialogData LoadChangeDialog(CADODatabase& main, PressSeries& serials, const QString& billId,
                                  const QString& shiftStart)
{
    ChangeDialogData data;
    try {
        const QDateTime now = CGlobal::ReadServerDate(main);
        data.serialText = TakeSerialOnce(main, serials, billId, now, shiftStart);
    } catch (const CAdoError& error) {
        // A failed number is reported in the data and does not keep the bill itself from loading.
        data.serialFailure = error.Description();
    }
    // The header and the lines as of one moment; a read that fails fails
    // the whole, never shows the bill as paid nothing.
    lobbix::ReadBillAtOneMoment(main, [&] {
        CADORecordset rs(&main);
        rs.Open(QStringLiteral("SELECT * FROM tbl_Guest_KaiDan_Record WHERE strKaiDanID=?"), {billId});
        // Without a header headerFound stays unset and the total is still worked out from the
        // lines.
        if (!rs.IsEOF()) {
            data.headerFound = true;
            data.bathFee = rs.FieldFloat(QStringLiteral("fmenpiao"));
            data.state = rs.FieldInt(QStringLiteral("nJieZhangState"));
            data.settleAmount = rs.FieldFloat(QStringLiteral("fjiesuanjine"));
            data.remark = rs.FieldString(QStringLiteral("strBeiZhu"));
            // The four payment parts are filled for state 1 alone; in other states they keep their
            // initial values.
            if (data.state == 1) {
                data.cash = rs.FieldFloat(QStringLiteral("fXJ"));
                data.voucher = rs.FieldFloat(QStringLiteral("fDJQ"));
                data.storedValue = rs.FieldFloat(QStringLiteral("fhyk"));
                data.creditCard = rs.FieldFloat(QStringLiteral("fXYK"));
            }
        }
        // Must stay inside this read, so that the fee and the consumption lines belong to the same
        // moment.
        data.total = ChangeDialogTotal(main, billId, data.bathFee);
    });
    return data;
}

} // namespace oldtags
