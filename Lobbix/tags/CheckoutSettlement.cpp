#include "CheckoutSettlement.h"

#include <tags/BillItem.h>
#include <money/CheckoutMember.h>

#include <common/BillLock.h>
#include <common/Codes.h>
#include <common/PaymentRecord.h>
#include <devices/Ic4442Card.h>

#include <common/AmountChecks.h>
#include <money/MemberMoney.h>
#include <money/StoredValueBack.h>
#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>

#include <platform/AmountParser.h>
#include <platform/Gbk.h>
#include <platform/Money.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace checkout {

namespace {


using lobbix::BillState;
using lobbix::LineKind;
using lobbix::NumberState;
using lobbix::UsageState;
using lobbix::Value;

// Declared sizes (GBK bytes) of the tbl_jz_bkxfb texts a time-charge line
// fills; a bound text is cut as the data layer cuts the fields it sets.
constexpr int kLineNumberBytes = 50;   // strbhname
constexpr int kLineNameBytes = 50;     // strxfxmname
constexpr int kOperatorBytes = 50;     // strdlzh
constexpr int kDepartmentBytes = 100;  // strbmmc


using lobbix::WithinAmount;
using money::InField;
using tablor::Execute;
using lobbix::Cents;

// What a settlement may be given: the typed amounts inside their fields,
// the computed ones finite. The dialog's parser refuses the rest first.
bool AmountsValid(const CheckoutSettlementInput& input)
{
    if (!lobbix::AllInField({input.allowance, input.cash, input.voucher, input.storedValue, input.creditCard}))
        return false;
    if (!InField(input.discountRate, money::kRateField))
        return false;
    // Computed by the dialog, so checked here: the amount to settle and what
    // was paid within an amount field, the change within one either way,
    // each line's factor, price, quantity and amount within theirs.
    if (!lobbix::AllInField({input.toSettle, input.paid}))
        return false;
    if (!WithinAmount(input.change))
        return false;
    for (const SettlementLine& line : input.lines)
        if (!line.item || !InField(line.factor, money::kRateField) || !WithinAmount(line.item->m_fPrice)
            || !InField(line.item->m_fQuantity, money::kQuantityField)
            || !WithinAmount(line.item->m_fPrice * line.item->m_fQuantity))
            return false;
    return true;
}

// The header of the kind. Only a bill that is still open is changed, and
// this comes first, so the header row is held from here on: of two
// workstations settling at once the second waits, then finds nothing to
// change and is told the bill is settled (never that its lines changed).
using StoredValueBack = lobbix::StoredValueRefund;

// The cash the drawer keeps of the settlement: what was taken less what
// went back, the part that went back to stored value not counted as cash.
double CashKept(const CheckoutSettlementInput& input, const StoredValueBack& back)
{
    return Cents(input.cash - input.change + back.amount);
}

void WriteHeader(CADODatabase& db, const CheckoutSettlementInput& input, const StoredValueBack& back)
{
    long changed = 0;
    const int open = Value(BillState::Open);
    if (input.kind == CheckoutSettle) {
        changed = Execute(
            db,
            QStringLiteral("update tbl_jz_kdjl set nzdzt=?,fzk=?,fjzje=?,ffkje=ffkje+?,fxszr=fxszr+?,fxj=fxj+?,"
                           "fdjq=fdjq+?,fhyk=fhyk+?,fyhk=fyhk+?,dtjzsj=?,strdlzh=?,strbz=? where strkdh=? and nzdzt=?"),
            {Value(BillState::Settled), input.discountRate, Cents(input.toSettle), Cents(input.toSettle - input.paid),
             Cents(input.allowance), CashKept(input, back), Cents(input.voucher),
             Cents(input.storedValue - back.amount), Cents(input.creditCard), input.now, input.operatorName,
             input.remark, input.billNo, open});
    } else {
        const BillState state = input.kind == CheckoutOnAccount ? BillState::OnAccount
                                : input.kind == CheckoutFree    ? BillState::Free
                                                                : BillState::Void;
        // Stored value given back by a free or void bill leaves what the bill
        // was paid; that of a gone member leaves the drawer as cash.
        changed = Execute(db,
                          QStringLiteral("update tbl_jz_kdjl set nzdzt=?,fzk=?,fjzje=?,ffkje=coalesce(ffkje,0)-?,"
                                         "fhyk=coalesce(fhyk,0)-?,fxj=coalesce(fxj,0)-?,dtjzsj=?,strdlzh=?,strbz=? "
                                         "where strkdh=? and nzdzt=?"),
                          {Value(state), input.discountRate, Cents(input.toSettle),
                           Cents(back.amount + back.goneInCash), Cents(back.amount), Cents(back.goneInCash),
                           input.now, input.operatorName, input.remark, input.billNo, open});
    }
    if (changed != 1)
        lobbix::Refuse(SettlementOutcome::NotOpen);
}

// The bill must hold the lines it was loaded with.
void CheckLinesUnchanged(CADODatabase& db, const CheckoutSettlementInput& input)
{
    if (lobbix::ReadLinesStamp(db, input.billNo) != input.lineStamp)
        lobbix::Refuse(SettlementOutcome::NewLines);
}

void WritePaymentRecord(CADODatabase& db, const CheckoutSettlementInput& input, const StoredValueBack& back)
{
    const double cashKept = CashKept(input, back);
    const double stored = Cents(input.storedValue - back.amount);
    lobbix::WritePaymentRecord(db, {.kind = lobbix::PaymentKind::FrontDesk, .venueKind = input.venueKind,
                                    .account = input.account, .operatorName = input.operatorName, .time = input.now,
                                    .total = cashKept + input.voucher + stored + input.creditCard, .cash = cashKept,
                                    .storedValue = stored,
                                    .memberNo = money::IsPositive(back.amount) ? back.member : input.memberNo,
                                    .creditCard = input.creditCard, .voucher = input.voucher, .docNo = QString(),
                                    .remark = QString()});
}

// The takings of stored value given back by a free or void bill: the
// stored value its deposit counted is counted back, and that of a gone
// member is cash out of the drawer.
void WriteRefundRecord(CADODatabase& db, const CheckoutSettlementInput& input, const StoredValueBack& back)
{
    if (money::IsPositive(back.goneInCash)) {
        lobbix::WritePaymentRecord(db, {.kind = lobbix::PaymentKind::FrontDesk, .venueKind = input.venueKind,
                                        .account = input.account, .operatorName = input.operatorName,
                                        .time = input.now, .total = -back.goneInCash, .cash = -back.goneInCash,
                                        .storedValue = 0.0, .memberNo = QString(), .creditCard = 0.0,
                                        .voucher = 0.0, .docNo = QString(), .remark = QString()});
        return;
    }
    if (!money::IsPositive(back.amount))
        return;
    lobbix::WritePaymentRecord(db, {.kind = lobbix::PaymentKind::FrontDesk, .venueKind = input.venueKind,
                                    .account = input.account, .operatorName = input.operatorName, .time = input.now,
                                    .total = -back.amount, .cash = 0.0, .storedValue = -back.amount,
                                    .memberNo = back.member, .creditCard = 0.0, .voucher = 0.0, .docNo = QString(),
                                    .remark = QString()});
}

void PostLines(CADODatabase& db, const CheckoutSettlementInput& input)
{
    const bool free = input.kind == CheckoutFree;
    const int lineKind = Value(free ? LineKind::Free : LineKind::Normal);
    for (const SettlementLine& line : input.lines) {
        const CBillItem& item = *line.item;
        if (item.m_nKind == BillItemTimeCharge) {
            // One statement per line: a bill can carry a time charge for
            // each of dozens of numbers.
            Execute(db,
                    QStringLiteral("insert into tbl_jz_bkxfb (nlxbh, strbhname, strkdh, nbhIndex, nxfxmIndex, "
                                   "strxfxmname, njsIndex, strjsbh, fjg, fsm, dtjlsj, nzs, nzhindex, strdlzh, strbz, "
                                   "nxtlbIndex, strbmmc, nybdz, strxsbh, fxstcje, fxfzkl, nxfIndex) "
                                   "values (0, ?, ?, 0, 0, ?, 0, '', ?, ?, ?, ?, ?, ?, '', ?, ?, ?, '', 0, ?, 0)"),
                    {platform::CutGbk(item.m_strNumber, kLineNumberBytes), input.billNo,
                     platform::CutGbk(item.m_strName, kLineNameBytes), item.m_fPrice, item.m_fQuantity, input.now,
                     lineKind, input.account, platform::CutGbk(input.operatorName, kOperatorBytes), input.venueKind,
                     platform::CutGbk(item.m_strDept, kDepartmentBytes), item.m_nNoDiscount, line.factor});
        } else if (item.m_nKind == BillItemMinimumGroup || item.m_nKind == BillItemOutsideMinimum) {
            if (free)
                Execute(db, QStringLiteral("update tbl_jz_bkxfb set fxfzkl=?,nzs=? where nxfjlsy=?"),
                        {line.factor, lineKind, item.m_nId});
            else
                Execute(db, QStringLiteral("update tbl_jz_bkxfb set fxfzkl=? where nxfjlsy=?"),
                        {line.factor, item.m_nId});
        }
    }
}

// Everything the bill's side of a settlement writes to the main database.
void WriteBill(CADODatabase& main, const CheckoutSettlementInput& input, const StoredValueBack& back)
{
    // The lock first; a payment taken since the bill was loaded counts as a
    // change, and so does one of stored value since the refund was worked out.
    const lobbix::HeldBill held = lobbix::LockBillAsLoaded(main, input.billNo, back.asLoaded);
    if (held != lobbix::HeldBill::Open)
        lobbix::Refuse(held == lobbix::HeldBill::NotOpen ? SettlementOutcome::NotOpen : SettlementOutcome::NewLines);
    WriteHeader(main, input, back);
    CheckLinesUnchanged(main, input);
    lobbix::FreeBillNumbers(main, input.billNo, input.needsCleaning, input.now);
    if (input.kind == CheckoutSettle)
        WritePaymentRecord(main, input, back);
    else
        WriteRefundRecord(main, input, back);
    if (input.kind != CheckoutVoid)
        PostLines(main, input);
    lobbix::LogRefund(main, input.billNo, back, input.account, input.now);
}

} // namespace

QString SettlementKey(const QString& billNo)
{
    return QStringLiteral("checkout:") + billNo;
}

PressContent SettlementContent(const CheckoutSettlementInput& input)
{
    PressContent content;
    content.Text("bill", input.billNo)
        .Count("kind", input.kind)
        .Count("lines", input.lineStamp.count)
        .Text("stamp", QString::number(input.lineStamp.digest))
        .Count("cleaning", input.needsCleaning ? 1 : 0)
        .Text("remark", input.remark)
        .Text("member", input.memberNo)
        .Text("backTo", input.storedValueBackTo)
        .Amount("rate", input.discountRate)
        .Amount("settle", input.toSettle)
        .Amount("paid", input.paid)
        .Amount("allowance", input.allowance)
        .Amount("cash", input.cash)
        .Amount("voucher", input.voucher)
        .Amount("stored", input.storedValue)
        .Amount("card", input.creditCard)
        .Amount("change", input.change);
    AddSettledLines(content, input.lines);
    return content;
}

void AddSettledLines(PressContent& content, const std::vector<SettlementLine>& lines)
{
    for (const SettlementLine& line : lines)
        if (line.item)
            content.Count("line", line.item->m_nId)
                .Text("name", line.item->m_strName)
                .Amount("price", line.item->m_fPrice)
                .Amount("quantity", line.item->m_fQuantity)
                .Text("factor", QString::number(line.factor, 'g', 17));
}

PostingThatStands SettlementThatStands(const QString& billNo)
{
    PostingThatStands stands{QStringLiteral("账单"), QStringLiteral("结账"), 0.0, QString()};
    stands.what = QStringLiteral("账单%1").arg(billNo);
    return stands;
}

double EarnedPoints(const CheckoutSettlementInput& input)
{
    // Deposits handed back paid nothing of the bill; what is paid now and
    // kept earns as a deposit would.
    const qint64 paid = money::ToCents(input.toSettle) - money::ToCents(input.allowance)
                        - money::ToCents(input.voucher) - money::ToCents(input.paid)
                        + money::ToCents(lobbix::PaidBeforeHandedBack(PaymentOf(input)));
    return money::FromCents(std::max<qint64>(0, paid));
}

lobbix::SettlementPayment PaymentOf(const CheckoutSettlementInput& input, double storedBefore)
{
    return {.owed = input.toSettle, .paidBefore = input.paid, .cash = input.cash, .change = input.change,
            .nonCash = money::FromCents(money::ToCents(input.allowance) + money::ToCents(input.voucher)
                                        + money::ToCents(input.storedValue) + money::ToCents(input.creditCard)),
            .storedBefore = storedBefore};
}

SettlementOutcome CheckSettlementPayment(const CheckoutSettlementInput& input)
{
    if (!AmountsValid(input))
        return SettlementOutcome::InvalidAmount;
    if (money::IsNegative(input.change))
        return SettlementOutcome::Unbalanced;
    // The change is what was handed over less what was owed, to the cent.
    if (!lobbix::ChangeIsHandedLessOwed(input.change, {input.allowance, input.cash, input.voucher, input.storedValue,
                                                       input.creditCard, input.paid},
                                        input.toSettle))
        return SettlementOutcome::Unbalanced;
    using O = SettlementOutcome;
    return lobbix::PaymentOutcome(lobbix::CheckPayment(PaymentOf(input)), O::Settled, O::NonCashOverpaid,
                                  O::RefundAbovePaid);
}

bool NonCashOverpaid(const CheckoutSettlementInput& input)
{
    return lobbix::CheckPayment(PaymentOf(input)) == lobbix::PaymentCheck::NonCashAboveOwed;
}

namespace {

// How the shared posting's ends read here.
using O = SettlementOutcome;
const lobbix::MoneyOutcomes<O> kOutcomes{O::Settled, O::NotOpen, O::Failed, O::MemberMissing,
    O::InsufficientBalance, O::IllegalCard, O::IllegalCard, O::CardWriteFailed, O::Failed};

} // namespace

VoucherPrintNumber TakeVoucherPrintNumber(CADODatabase& main, const QString& billNo)
{
    VoucherPrintNumber taken;
    bool reachedCommit = false;
    try {
        main.RunInTransaction([&] {
            taken = {};
            reachedCommit = false;
            // A bill merged away has no header to count on: nothing is counted.
            if (tablor::Execute(main, QStringLiteral("update tbl_jz_kdjl set ndycs=coalesce(ndycs,0)+1 where strkdh=?"),
                                {billNo})
                == 0)
                return;
            const std::unique_ptr<CADORecordset> count(
                main.Query(QStringLiteral("select ndycs from tbl_jz_kdjl where strkdh=?"), {billNo}));
            taken.counted = true;
            taken.number = count->FieldInt(QStringLiteral("ndycs"));
            reachedCommit = true;
        });
    } catch (const CAdoError& error) {
        taken = {};
        // A session lost at the commit may have counted the number: it is
        // not printed either way, and the desk is told it is not known.
        taken.countUnknown = reachedCommit && tablor::IsConnectionLost(error);
        taken.error = error;
        taken.failure = taken.countUnknown
                            ? PrintCountUnknownText()
                            : QStringLiteral("凭证没有打印：打印次数不能记下。\n%1").arg(error.Description());
        return taken;
    }
    if (!taken.counted) {
        taken.billGone = true;
        taken.failure = BillGoneText(billNo);
    }
    return taken;
}

QString BillGoneText(const QString& billNo, const QString& mergedInto)
{
    if (!mergedInto.isEmpty() && mergedInto != billNo)
        return QStringLiteral("凭证没有打印：账单%1已经并入账单%2。").arg(billNo, mergedInto);
    return QStringLiteral("凭证没有打印：账单%1已经不在了（可能已经并入其他账单）。").arg(billNo);
}

QString PrintCountUnknownText()
{
    return QStringLiteral("凭证没有打印：与数据库的连接中断，不能确定打印次数是否已经记下。请重新打印"
                          "（编号可能空出一个，不会重复）。");
}

bool ReturnVoucherPrintNumber(CADODatabase& main, const QString& billNo, int number)
{
    try {
        main.RunInTransaction([&] {
            tablor::Execute(main, QStringLiteral("update tbl_jz_kdjl set ndycs=ndycs-1 where strkdh=? and ndycs=?"),
                            {billNo, number});
        });
    } catch (const CAdoError&) {
        return false;
    }
    return true;
}

SettlementResult SettleBill(CADODatabase& main, CADODatabase* member, const CheckoutSettlementInput& given)
{
    CheckoutSettlementInput input = given;
    input.remark = platform::CutGbk(input.remark, kCheckoutRemarkBytes);
    const bool settle = input.kind == CheckoutSettle;

    // Checks that need no transaction: the amounts and the balance of the bill.
    if (!AmountsValid(input))
        return {SettlementOutcome::InvalidAmount, QString()};
    if (settle) {
        const SettlementOutcome unbalanced = CheckSettlementPayment(input);
        if (unbalanced == SettlementOutcome::Unbalanced)
            return {unbalanced, QString()};
    }
    // What goes back to stored value, worked out from the bill as it stands
    // and held to it under the bill's lock: what a paid bill does not use,
    // all of it for a free or void bill, nothing for one put on account.
    // The stored value of a member who is gone is handed back in cash.
    StoredValueBack back;
    QString error;
    const bool wholeBack = input.kind == CheckoutFree || input.kind == CheckoutVoid;
    if (wholeBack ? !lobbix::ReadWholeRefund(main, member, input.billNo, back, error)
                  : !lobbix::ReadSettlementRefund(main, member, input.billNo, PaymentOf(input), back, error))
        return {SettlementOutcome::Failed, error};
    // Held to the payments the bill was loaded with, whatever its kind.
    back.asLoaded.paid = input.paid;
    if (input.kind == CheckoutOnAccount) {
        const lobbix::PaidBefore asLoaded = back.asLoaded;
        back = {};
        back.asLoaded = asLoaded;
    }
    if (lobbix::StoredValueMemberGoneSinceShown(back, input.storedValueBackTo))
        return {SettlementOutcome::StoredValueMemberGone, back.goneMember};
    const bool refundsStoredValue = money::IsPositive(back.amount);
    if (settle && lobbix::RefundsToAnotherMember(back, input.memberNo))
        return {SettlementOutcome::StoredValueOfAnotherMember, back.member};
    // What the deposits handed back earned in points goes back with them:
    // all of a free or void bill's stored value, or what a paid bill does
    // not use of its deposits.
    const double handedBack = settle ? lobbix::PaidBeforeHandedBack(PaymentOf(input)) : back.amount;
    std::vector<lobbix::DepositPoints> depositPoints;
    try {
        if (money::IsPositive(handedBack))
            depositPoints = lobbix::ReadDepositPoints(main, member, input.billNo, back.asLoaded);
    } catch (const CAdoError& failure) {
        return {SettlementOutcome::Failed, failure.Description()};
    }
    // A paid settlement by a member moves the member's money (the card
    // part from stored and virtual value, less what goes back to them) and
    // earns points on what the bill keeps of it.
    const double card = settle ? Cents(input.storedValue) : 0.0;
    const double moved = Cents(back.amount - card);
    const double earned = settle ? EarnedPoints(input) : 0.0;
    lobbix::MoneyPostingSteps steps;
    steps.key = SettlementKey(input.billNo);
    steps.postedBy = {&input.operatorName, input.account};
    // Without a member of its own the settlement takes the points of the
    // deposits it hands back from the members they went to, and only them:
    // the first still there carries the posting.
    bool pointsOnly = false;
    if (refundsStoredValue)
        steps.memberNo = back.member;
    else if (settle && !input.memberNo.isEmpty())
        steps.memberNo = input.memberNo;
    else {
        try {
            steps.memberNo = lobbix::DepositPointsMember(depositPoints, member);
        } catch (const CAdoError& failure) {
            return {SettlementOutcome::Failed, failure.Description()};
        }
        pointsOnly = steps.memberOptional = !steps.memberNo.isEmpty();
    }
    steps.movement = {QString(), moved, earned, moved};
    if (!pointsOnly)
        steps.card = {input.icCard, input.memberCardCode};
    steps.check = [&](const CheckoutMember* row) {
        // Money that is no cash never comes back as change.
        const O paid = lobbix::PaymentOutcome(lobbix::CheckPayment(PaymentOf(input)), O::Settled, O::NonCashOverpaid,
                                              O::RefundAbovePaid);
        if (settle && paid != O::Settled)
            lobbix::Refuse(paid);
        if (row) {
            const double due = lobbix::DepositPointsDue(back, depositPoints, row->number, handedBack);
            lobbix::TakePointsBack(back, row->number, due, row->points, earned);
            steps.movement.points = Cents(earned - back.points);
            // The other members' deposits handed back take their points back too.
            lobbix::TakeOtherMembersPoints(back, steps);
        }
    };
    steps.writeMemberRows = [&](CADODatabase& db, const CheckoutMember& row, const lobbix::MemberAfter& after,
                                PostingRows& rows) {
        const MemberRowsSource source{input.now, input.account, input.operatorName, input.venueName};
        if (settle && !pointsOnly)
            WriteMemberCheckoutRows(db, row, card, Cents(after.remain - back.amount),
                                    Cents(input.toSettle - input.allowance), source, rows);
        WriteMemberRefundRow(db, row, back.amount, after.remain, source, rows);
    };
    steps.writeMain = [&](CADODatabase& db) { WriteBill(db, input, back); };
    const lobbix::MoneyPostingResult posted = lobbix::PostMemberMoney(main, member, steps);
    SettlementResult result = lobbix::ResultOf<SettlementResult>(posted, kOutcomes);
    result.press = lobbix::EndOf(posted);
    result.press.key = steps.key;
    if (result.outcome == SettlementOutcome::Settled) {
        result.cashBack = settle ? std::max(0.0, Cents(input.change - back.amount)) : back.goneInCash;
        if (money::IsPositive(back.amount)) {
            result.storedValueBack = back.amount;
            result.storedValueMember = back.member;
        }
    }
    return result;
}

SettlementResult CheckoutSingleNumber(CADODatabase& main, const QString& number, int venueKind,
                                      const QString& billNo, bool needsCleaning, const QDateTime& now)
{
    lobbix::MoneyPostingSteps steps;
    steps.writeMain = [&](CADODatabase& db) {
        const long closed = Execute(db,
                                    QStringLiteral("update tbl_jz_kdbhsyb set nztbz=?,dtjssj=? where strbhname=? "
                                                   "and nxtlbIndex=? and strkdh=? and nztbz=?"),
                                    {Value(UsageState::Left), now, number, venueKind, billNo,
                                     Value(UsageState::InUse)});
        if (closed < 1)
            lobbix::Refuse(SettlementOutcome::NotOpen);
        // Only while the number still belongs to this bill.
        Execute(db,
                QStringLiteral("update tbl_base_bhsz set nbhzt=?,strkdh='' where strbhname=? and nxtlbIndex=? "
                               "and strkdh=?"),
                {Value(needsCleaning ? NumberState::Dirty : NumberState::Vacant), number, venueKind, billNo});
    };
    return lobbix::ResultOf<SettlementResult>(lobbix::PostMemberMoney(main, nullptr, steps), kOutcomes);
}

} // namespace checkout
