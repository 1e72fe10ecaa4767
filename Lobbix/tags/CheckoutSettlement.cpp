#include "CheckoutSettlement.h"

#include <tags/BillItem.h>
#include <tags/CheckoutMember.h>

#include <common/BillLock.h>
#include <common/Codes.h>
#include <devices/Ic4442Card.h>

#include <common/AmountChecks.h>
#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Varnik/TwoDatabasePosting.h>
#include <common/MemberMoneyPosting.h>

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

// Ends the work of a transaction with nothing written.
struct Refusal {
    SettlementOutcome outcome;
};

double Cents(double amount)
{
    return money::RoundCents(amount);
}

using lobbix::WithinAmount;
using money::InField;
using tablor::Execute;

// What a settlement may be given: the typed amounts inside their fields,
// the computed ones finite. The dialog's parser refuses the rest first.
bool AmountsValid(const CheckoutSettlementInput& input)
{
    for (double payment : {input.allowance, input.cash, input.voucher, input.storedValue, input.creditCard})
        if (!InField(payment, money::kPaymentField))
            return false;
    if (!InField(input.discountRate, money::kRateField))
        return false;
    // Computed by the dialog, so checked here: the amount to settle and what
    // was paid within an amount field, the change within one either way,
    // each line's factor, price, quantity and amount within theirs.
    for (double amount : {input.toSettle, input.paid})
        if (!InField(amount, money::kPaymentField))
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

// The operator's login name; a read that fails throws, so it stops the posting.
QString OperatorName(CADODatabase& main, const CheckoutSettlementInput& input)
{
    if (!input.operatorName.isEmpty())
        return input.operatorName;
    const std::unique_ptr<CADORecordset> rs(
        main.Query(QStringLiteral("select strdlzh from tbl_system_zhm where nzhindex=?"), {input.account}));
    return !rs || rs->IsEOF() ? QString() : rs->FieldString(0);
}

// The header of the kind. Only a bill that is still open is changed, and
// this comes first, so the header row is held from here on: of two
// workstations settling at once the second waits, then finds nothing to
// change and is told the bill is settled (never that its lines changed).
void WriteHeader(CADODatabase& db, const CheckoutSettlementInput& input)
{
    long changed = 0;
    const int open = Value(BillState::Open);
    if (input.kind == CheckoutSettle) {
        changed = Execute(
            db,
            QStringLiteral("update tbl_jz_kdjl set nzdzt=?,fzk=?,fjzje=?,ffkje=ffkje+?,fxszr=fxszr+?,fxj=fxj+?,"
                           "fdjq=fdjq+?,fhyk=fhyk+?,fyhk=fyhk+?,dtjzsj=?,strdlzh=?,strbz=? where strkdh=? and nzdzt=?"),
            {Value(BillState::Settled), input.discountRate, Cents(input.toSettle), Cents(input.toSettle - input.paid),
             Cents(input.allowance), Cents(input.cash - input.change), Cents(input.voucher), Cents(input.storedValue),
             Cents(input.creditCard), input.now, input.operatorName, input.remark, input.billNo, open});
    } else {
        const BillState state = input.kind == CheckoutOnAccount ? BillState::OnAccount
                                : input.kind == CheckoutFree    ? BillState::Free
                                                                : BillState::Void;
        changed = Execute(db,
                          QStringLiteral("update tbl_jz_kdjl set nzdzt=?,fzk=?,fjzje=?,dtjzsj=?,strdlzh=?,strbz=? "
                                         "where strkdh=? and nzdzt=?"),
                          {Value(state), input.discountRate, Cents(input.toSettle), input.now, input.operatorName,
                           input.remark, input.billNo, open});
    }
    if (changed != 1)
        throw Refusal{SettlementOutcome::NotOpen};
}

// The bill must hold the lines it was loaded with.
void CheckLinesUnchanged(CADODatabase& db, const CheckoutSettlementInput& input)
{
    if (lobbix::ReadLinesStamp(db, input.billNo) != input.lineStamp)
        throw Refusal{SettlementOutcome::NewLines};
}

void FreeNumbersAndCloseUsage(CADODatabase& db, const CheckoutSettlementInput& input)
{
    Execute(db, QStringLiteral("update tbl_base_bhsz set nbhzt=?,strkdh='' where strkdh=?"),
            {Value(input.needsCleaning ? NumberState::Dirty : NumberState::Vacant), input.billNo});
    // Records closed earlier keep their own end time.
    Execute(db, QStringLiteral("update tbl_jz_kdbhsyb set nztbz=?,dtjssj=? where strkdh=? and nztbz=?"),
            {Value(UsageState::Left), input.now, input.billNo, Value(UsageState::InUse)});
}

void WritePaymentRecord(CADODatabase& db, const CheckoutSettlementInput& input)
{
    const double cashKept = Cents(input.cash - input.change);
    CADORecordset rs(&db);
    rs.Open(QStringLiteral("select * from tbl_jz_skjl where nskjlsy=NULL"));
    rs.AddNew();
    rs.SetField(QStringLiteral("nlxbh"), input.venueKind);
    rs.SetField(QStringLiteral("strczlx"), QString::fromUtf16(lobbix::PaymentKind::FrontDesk));
    rs.SetField(QStringLiteral("ffkje"), Cents(cashKept + input.voucher + input.storedValue + input.creditCard));
    rs.SetField(QStringLiteral("fxj"), cashKept);
    rs.SetField(QStringLiteral("fdjq"), Cents(input.voucher));
    rs.SetField(QStringLiteral("fhyk"), Cents(input.storedValue));
    rs.SetField(QStringLiteral("fkh"), input.memberNo);
    rs.SetField(QStringLiteral("fyhk"), Cents(input.creditCard));
    rs.SetField(QStringLiteral("strdjh"), QString());
    rs.SetField(QStringLiteral("dtjzsj"), input.now);
    rs.SetField(QStringLiteral("nzhindex"), input.account);
    rs.SetField(QStringLiteral("strdlzh"), input.operatorName);
    rs.SetField(QStringLiteral("strbz"), QString());
    rs.SetField(QStringLiteral("nxtlbIndex"), input.venueKind);
    rs.Update();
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
void WriteBill(CADODatabase& main, const CheckoutSettlementInput& input)
{
    // The lock first; a payment taken since the bill was loaded counts as a change.
    const lobbix::HeldBill held = lobbix::LockBillAsLoaded(main, input.billNo, input.paid);
    if (held != lobbix::HeldBill::Open)
        throw Refusal{held == lobbix::HeldBill::NotOpen ? SettlementOutcome::NotOpen : SettlementOutcome::NewLines};
    WriteHeader(main, input);
    CheckLinesUnchanged(main, input);
    FreeNumbersAndCloseUsage(main, input);
    if (input.kind == CheckoutSettle)
        WritePaymentRecord(main, input);
    if (input.kind != CheckoutVoid)
        PostLines(main, input);
}

// The member's records of a paid settlement, inside the member's
// transaction after the movement: its consumption and, for a stored-value
// payment, the card's movement with the balance it leaves.
void WriteMemberRecords(CADODatabase& member, const CheckoutSettlementInput& input, const CheckoutMember& row,
                        PostingRows& rows, double& remainAfter, double& pointsAfter)
{
    const double card = Cents(input.storedValue);
    {
        CADORecordset rs(&member);
        rs.Open(QStringLiteral("select fRemainMoney,fIntegral from tbl_Member_Manage where strMemberNumber=?"),
                {input.memberNo});
        remainAfter = rs.IsEOF() ? Cents(row.remain - card) : Cents(rs.FieldFloat(0));
        pointsAfter = rs.IsEOF() ? row.points : rs.FieldFloat(1);
    }

    WriteMemberCheckoutRows(member, row, card, remainAfter, Cents(input.toSettle - input.allowance),
                            {input.now, input.account, input.operatorName, input.venueName}, rows);
}

SettlementResult FromException(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const Refusal& refusal) {
        return {refusal.outcome, QString()};
    } catch (const CAdoError& error) {
        return {SettlementOutcome::Failed, error.Description()};
    } catch (const std::exception& error) {
        return {SettlementOutcome::Failed, QString::fromLocal8Bit(error.what())};
    }
}

// A paid settlement by a member: both databases through the two-database posting.
SettlementResult SettleWithMember(CADODatabase& main, CADODatabase& member, const CheckoutSettlementInput& input,
                                  const CheckoutMember& row)
{
    const double card = Cents(input.storedValue);
    double remainAfter = row.remain;
    double pointsAfter = row.points;

    TwoDatabasePostingSteps steps;
    steps.key = SettlementKey(input.billNo);
    steps.movement = {input.memberNo, -card, EarnedPoints(input), -card};
    steps.writeMemberRows = [&](CADODatabase& db, PostingRows& rows) {
        WriteMemberRecords(db, input, row, rows, remainAfter, pointsAfter);
    };
    if (input.icCard) {
        // The card carries balance and points too; it is rewritten once the
        // member's side holds, and put back when the settlement is undone.
        steps.afterMemberCommit = [&] {
            input.icCard->m_fBalance = static_cast<float>(remainAfter);
            input.icCard->m_fPoints = static_cast<float>(pointsAfter);
            if (!input.icCard->WriteCard())
                throw Refusal{SettlementOutcome::CardWriteFailed};
        };
        steps.afterUndo = [&] {
            input.icCard->m_fBalance = static_cast<float>(row.remain);
            input.icCard->m_fPoints = static_cast<float>(row.points);
            input.icCard->WriteCard();
        };
    }
    steps.writeMain = [&](CADODatabase& db) { WriteBill(db, input); };

    TwoDatabasePosting posting(main, member);
    const PostingResult posted = posting.Post(steps);
    switch (posted.outcome) {
    case PostingOutcome::Posted: return {SettlementOutcome::Settled, QString()};
    case PostingOutcome::AlreadyPosted:
    case PostingOutcome::TakenOver: return {SettlementOutcome::NotOpen, QString()};
    case PostingOutcome::MemberMissing: return {SettlementOutcome::MemberMissing, QString()};
    case PostingOutcome::InsufficientBalance: return {SettlementOutcome::InsufficientBalance, QString()};
    case PostingOutcome::UndoShortfall:
    case PostingOutcome::Failed: break;
    }
    SettlementResult result = FromException(lobbix::FailureOf(posted));
    result.memberSidePending = posted.leftPending;
    return result;
}

} // namespace

QString SettlementKey(const QString& billNo)
{
    return QStringLiteral("checkout:") + billNo;
}

double EarnedPoints(const CheckoutSettlementInput& input)
{
    const qint64 paid = money::ToCents(input.toSettle) - money::ToCents(input.allowance)
                        - money::ToCents(input.voucher) - money::ToCents(input.paid);
    return money::FromCents(std::max<qint64>(0, paid));
}

bool NonCashOverpaid(const CheckoutSettlementInput& input)
{
    const qint64 owed = std::max<qint64>(0, money::ToCents(input.toSettle) - money::ToCents(input.paid));
    const qint64 nonCash = money::ToCents(input.allowance) + money::ToCents(input.voucher)
                           + money::ToCents(input.storedValue) + money::ToCents(input.creditCard);
    return nonCash > owed;
}

void CountVoucherPrint(CADODatabase& main, const QString& billNo)
{
    CADORecordset rs(&main);
    rs.Open(QStringLiteral("update tbl_jz_kdjl set ndycs=ndycs+1 where strkdh=?"), {billNo});
}

SettlementResult SettleBill(CADODatabase& main, CADODatabase* member, const CheckoutSettlementInput& given)
{
    CheckoutSettlementInput input = given;
    input.remark = platform::CutGbk(input.remark, kCheckoutRemarkBytes);
    const bool settle = input.kind == CheckoutSettle;
    const bool withMember = settle && !input.memberNo.isEmpty();

    // Checks that need no transaction: the amounts, the balance of the bill and the member.
    if (!AmountsValid(input))
        return {SettlementOutcome::InvalidAmount, QString()};
    if (settle && money::IsNegative(input.change))
        return {SettlementOutcome::Unbalanced, QString()};
    // The change is what was handed over less what was owed, to the cent.
    if (settle
        && !lobbix::ChangeIsHandedLessOwed(input.change, {input.allowance, input.cash, input.voucher, input.storedValue,
                                                          input.creditCard, input.paid},
                                           input.toSettle))
        return {SettlementOutcome::Unbalanced, QString()};
    CheckoutMember row;
    // A half-done attempt of this bill still holds the member's money: it
    // is resolved before the balance is compared.
    if (withMember) {
        QString error;
        if (!ResolveHalfDoneAttempt(main, member, SettlementKey(input.billNo), error))
            return {SettlementOutcome::Failed, error};
    }
    if (withMember) {
        if (!member || !ReadMember(*member, input.memberNo, row))
            return {SettlementOutcome::MemberMissing, QString()};
        if (money::CompareCents(input.storedValue, row.remain) > 0)
            return {SettlementOutcome::InsufficientBalance, QString()};
    }
    if (settle && NonCashOverpaid(input))
        return {SettlementOutcome::NonCashOverpaid, QString()};
    if (withMember && input.icCard) {
        // The read's own result is not consulted: the comparisons decide.
        input.icCard->ReadCard();
        if (input.icCard->m_nCardCode != input.memberCardCode || input.icCard->m_strCardNo != input.memberNo)
            return {SettlementOutcome::IllegalCard, QString()};
    }

    try {
        input.operatorName = OperatorName(main, input);
        if (withMember)
            return SettleWithMember(main, *member, input, row);
        // A member settlement of this bill left half-done is finished or
        // undone first, whatever this settlement is.
        if (member && member->IsOpen()) {
            TwoDatabasePosting posting(main, *member);
            posting.Recover(SettlementKey(input.billNo));
        }
        main.RunInTransaction([&] { WriteBill(main, input); });
    } catch (const Refusal& refusal) {
        return {refusal.outcome, QString()};
    } catch (const CAdoError& error) {
        return {SettlementOutcome::Failed, error.Description()};
    }
    return {SettlementOutcome::Settled, QString()};
}

SettlementResult CheckoutSingleNumber(CADODatabase& main, const QString& number, int venueKind,
                                      const QString& billNo, bool needsCleaning, const QDateTime& now)
{
    try {
        main.RunInTransaction([&] {
            const long closed = Execute(main,
                                        QStringLiteral("update tbl_jz_kdbhsyb set nztbz=?,dtjssj=? where strbhname=? "
                                                       "and nxtlbIndex=? and strkdh=? and nztbz=?"),
                                        {Value(UsageState::Left), now, number, venueKind, billNo,
                                         Value(UsageState::InUse)});
            if (closed < 1)
                throw Refusal{SettlementOutcome::NotOpen};
            // Only while the number still belongs to this bill.
            Execute(main,
                    QStringLiteral("update tbl_base_bhsz set nbhzt=?,strkdh='' where strbhname=? and nxtlbIndex=? "
                                   "and strkdh=?"),
                    {Value(needsCleaning ? NumberState::Dirty : NumberState::Vacant), number, venueKind, billNo});
        });
    } catch (const Refusal& refusal) {
        return {refusal.outcome, QString()};
    } catch (const CAdoError& error) {
        return {SettlementOutcome::Failed, error.Description()};
    }
    return {SettlementOutcome::Settled, QString()};
}

} // namespace checkout
