#include "OldTagCheckout.h"

#include "OldTagTotals.h"

#include <common/BillLock.h>
#include <common/AmountChecks.h>
#include <common/Codes.h>
#include <money/CheckoutMember.h>

#include <money/MemberMoney.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>

#include <platform/AmountParser.h>
#include <platform/Gbk.h>
#include <platform/Money.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

namespace oldtags {

namespace {


using lobbix::TagBillState;
using lobbix::TagState;
using lobbix::Value;
using lobbix::Cents;

// Declared sizes (GBK bytes) of the texts of tbl_Guest_KaiDan_Record.
constexpr int kRemarkBytes = 1000; // strBeiZhu
constexpr int kDocNoBytes = 100;   // strsjdh
constexpr int kMemberBytes = 100;  // strhuiyuankakao



long Execute(CADODatabase& db, const QString& sql, const QVariantList& params)
{
    CADORecordset rs(&db);
    long affected = 0;
    rs.Execute(sql, params, &affected);
    return affected;
}

bool IsMode(const TagCheckoutInput& input, TagCheckoutMode mode)
{
    return input.mode == Value(mode);
}

bool PaymentValid(double amount)
{
    return std::isfinite(amount) && amount >= money::kPaymentField.minimum && amount <= money::kPaymentField.maximum;
}

// The first refused amount, in the order the cashier is told about them.
TagCheckoutOutcome AmountRefusal(const TagCheckoutInput& input)
{
    const std::pair<double, TagCheckoutOutcome> amounts[] = {
        {input.cash, TagCheckoutOutcome::InvalidCash},
        {input.voucher, TagCheckoutOutcome::InvalidVoucher},
        {input.storedValue, TagCheckoutOutcome::InvalidStoredValue},
        {input.creditCard, TagCheckoutOutcome::InvalidCreditCard},
        {input.settleAmount, TagCheckoutOutcome::InvalidSettleAmount},
    };
    for (const auto& [amount, refusal] : amounts)
        if (!PaymentValid(amount))
            return refusal;
    return TagCheckoutOutcome::Done;
}

qint64 ExcessCents(const TagCheckoutInput& input)
{
    return money::ToCents(input.cash) + money::ToCents(input.voucher) + money::ToCents(input.storedValue)
           + money::ToCents(input.creditCard) - money::ToCents(input.settleAmount);
}

QString TagNameOf(CADODatabase& db, int tagId)
{
    CADORecordset rs(&db);
    rs.Open(QStringLiteral("select strSpName from tbl_Base_ShouPai where ishoupaiid=?"), {tagId});
    return rs.IsEOF() ? QString() : rs.FieldString(0);
}

// The serial the bill keeps, given from the business day's counter the
// first time the bill is checked out.
int SerialOfBill(CADODatabase& db, const TagCheckoutInput& input)
{
    {
        CADORecordset rs(&db);
        rs.Open(QStringLiteral("SELECT nPrintXuhao FROM tbl_jiezhangxuhaobiao WHERE strKaiDanID=?"), {input.billId});
        if (!rs.IsEOF())
            return rs.FieldInt(0);
    }
    const int serial = TakeCheckoutSerial(db, input.now, input.shiftStart);
    Execute(db, QStringLiteral("insert into tbl_jiezhangxuhaobiao (strKaiDanID,DatePrint,nPrintXuhao) values (?,?,?)"),
            {input.billId, input.now, serial});
    return serial;
}

// The header of the mode; only a bill not checked out yet (or put on
// account, which the on-account picker brings back) is changed, and
// this comes first, so of two desks checking the bill out at once the
// second waits and then finds nothing to change.
void WriteHeader(CADODatabase& db, const TagCheckoutInput& input, double bathFees, double cashKept)
{
    long changed = 0;
    if (IsMode(input, TagCheckoutMode::Settle)) {
        changed = Execute(db,
                          QStringLiteral("update tbl_Guest_KaiDan_Record set strBeiZhu=?,dtStopTime=?,nJieZhangState=?,"
                                         "fjiesuanjine=?,fxiaofeijine=0,fXJ=?,fDJQ=?,fXYK=?,strsjdh=?,fhyk=?,"
                                         "strhuiyuankakao=?,nshoukuanUserID=?,bjiezhang=1,fmenpiao=? "
                                         "WHERE strKaiDanID=? and (bjiezhang=0 or nJieZhangState=?)"),
                          {input.remark, input.now, Value(TagBillState::Settled), Cents(input.settleAmount), cashKept,
                           Cents(input.voucher), Cents(input.creditCard), input.docNo, Cents(input.storedValue),
                           input.memberNumber, input.account, Cents(bathFees), input.billId,
                           Value(TagBillState::OnAccount)});
    } else if (IsMode(input, TagCheckoutMode::OnAccount) || IsMode(input, TagCheckoutMode::Free)) {
        const TagBillState state =
            IsMode(input, TagCheckoutMode::OnAccount) ? TagBillState::OnAccount : TagBillState::Free;
        changed = Execute(db,
                          QStringLiteral("update tbl_Guest_KaiDan_Record set nJieZhangState=?,fjiesuanjine=?,"
                                         "strBeiZhu=?,nshoukuanUserID=?,bjiezhang=1,fmenpiao=?,dtStopTime=? "
                                         "WHERE strKaiDanID=? and (bjiezhang=0 or nJieZhangState=?)"),
                          {Value(state), Cents(input.settleAmount), input.remark, input.account, Cents(bathFees),
                           input.now, input.billId, Value(TagBillState::OnAccount)});
    } else {
        changed = Execute(db, QStringLiteral("delete from tbl_Guest_KaiDan_Record WHERE strKaiDanID=? and "
                                             "(bjiezhang=0 or nJieZhangState=?)"),
                          {input.billId, Value(TagBillState::OnAccount)});
    }
    if (changed < 1)
        lobbix::Refuse(TagCheckoutOutcome::NotOpen);
}

// A void keeps one row of what was voided and removes the bill's tags and lines.
void WriteVoid(CADODatabase& db, const TagCheckoutInput& input, double bathFees, TagCheckoutResult& result)
{
    Execute(db,
            QStringLiteral("insert into tbl_Guest_tuidan (strBeiZhu,dtTuidanTime,nRecordUserID,fjiesuanjine,fmenpiao) "
                           "values (?,?,?,?,?)"),
            {input.remark, input.now, input.account, Cents(input.settleAmount), Cents(bathFees)});
    CADORecordset rs(&db);
    rs.Open(QStringLiteral("select ishoupaiid from tbl_Guest_KaiDan_bxlist where strKaiDanID=? and nstop=0 "
                           "order by ikdspsyID"),
            {input.billId});
    for (; !rs.IsEOF(); rs.MoveNext()) {
        const int tag = rs.FieldInt(0);
        result.leftTags << TagNameOf(db, tag);
        Execute(db,
                QStringLiteral("update tbl_Base_ShouPai set nSpstate=?,strSpkaidanhao='' where ishoupaiid=? "
                               "and strSpkaidanhao=?"),
                {Value(TagState::Free), tag, input.billId});
    }
    Execute(db, QStringLiteral("delete from tbl_Guest_ConsumeList WHERE strKaiDanbxID=?"), {input.billId});
    Execute(db, QStringLiteral("delete from tbl_Guest_KaiDan_bxlist WHERE strKaiDanID=?"), {input.billId});
}

void WriteTakings(CADODatabase& db, const TagCheckoutInput& input, double cashKept)
{
    Execute(db,
            QStringLiteral("insert into tbl_Charge_UserSkjl (nUserID,Timesksj,fjiesuanjine,fxiaofeijine,nEmployeeID,"
                           "fxj,fdjq,fxyk,strsjdh,fhyk,strhuiyuankakao) values (?,?,?,0,0,?,?,?,?,?,?)"),
            {input.account, input.now, Cents(input.settleAmount), cashKept, Cents(input.voucher),
             Cents(input.creditCard), input.docNo, Cents(input.storedValue), input.memberNumber});
}

// The tags that leave: every tag still in, or the one tag of a single checkout.
void LetTagsLeave(CADODatabase& db, const TagCheckoutInput& input, TagCheckoutResult& result)
{
    CADORecordset rs(&db);
    if (input.leavingTag > 0)
        rs.Open(QStringLiteral("select ishoupaiid from tbl_Guest_KaiDan_bxlist where strKaiDanID=? and nstop=0 "
                               "and ishoupaiid=?"),
                {input.billId, input.leavingTag});
    else
        rs.Open(QStringLiteral("select ishoupaiid from tbl_Guest_KaiDan_bxlist where strKaiDanID=? and nstop=0 "
                               "order by ikdspsyID"),
                {input.billId});
    for (; !rs.IsEOF(); rs.MoveNext()) {
        const int tag = rs.FieldInt(0);
        result.leftTags << TagNameOf(db, tag);
        Execute(db,
                QStringLiteral("update tbl_Guest_KaiDan_bxlist set nstop=1,dtStopTime=? where ishoupaiid=? "
                               "and strKaiDanID=? and nstop=0"),
                {input.now, tag, input.billId});
        Execute(db,
                QStringLiteral("update tbl_Base_ShouPai set nSpstate=?,strSpkaidanhao='' where ishoupaiid=? "
                               "and strSpkaidanhao=?"),
                {Value(TagState::Free), tag, input.billId});
    }
}

// Everything the main database receives, inside its transaction.
void WriteMain(CADODatabase& db, const TagCheckoutInput& input, double cashKept, TagCheckoutResult& result)
{
    if (input.settle) {
        // Held before its lines are counted, so no line lands between the
        // count and the header. The bill is read again at the same "now":
        // lines recorded at another desk since the total was shown stop the
        // checkout.
        lobbix::LockTagBill(db, input.billId);
        const BillTotal total = ComputeBillTotal(db, input.billId, input.now);
        if (!(std::fabs(total.total - input.shownTotal) <= 1.0 + 1e-9))
            lobbix::Refuse(TagCheckoutOutcome::LinesChanged);
        WriteHeader(db, input, total.bathFees, cashKept);
        result.serial = SerialOfBill(db, input);
        if (IsMode(input, TagCheckoutMode::Void)) {
            WriteVoid(db, input, total.bathFees, result);
            return;
        }
        if (IsMode(input, TagCheckoutMode::Settle))
            WriteTakings(db, input, cashKept);
    }
    LetTagsLeave(db, input, result);
}

} // namespace

QString TagCheckoutKey(const QString& billId)
{
    return QStringLiteral("oldcheckout:") + billId;
}

lobbix::SettlementPayment PaymentOf(const TagCheckoutInput& input)
{
    return {.owed = input.settleAmount, .paidBefore = 0.0, .cash = input.cash,
            .change = money::FromCents(std::max<qint64>(0, ExcessCents(input))),
            .nonCash = money::FromCents(money::ToCents(input.voucher) + money::ToCents(input.storedValue)
                                        + money::ToCents(input.creditCard))};
}

double CashKept(const TagCheckoutInput& input)
{
    const qint64 excess = ExcessCents(input);
    if (excess > money::ToCents(input.cash))
        return 0.0;
    return money::FromCents(money::ToCents(input.cash) - std::max<qint64>(0, excess));
}

double EarnedPoints(CADODatabase& main, double settleAmount)
{
    const std::unique_ptr<CADORecordset> rs(
        main.Query(QStringLiteral("select njifen,fjifenRate from tbl_Global_Discount order by nGlobalID")));
    if (!rs || rs->IsEOF() || rs->FieldInt(0) != 1)
        return 0.0;
    const double points = rs->FieldFloat(1) * settleAmount;
    return std::isfinite(points) && points > 0 ? Cents(points) : 0.0;
}

// A stored factor outside (0, 1] would raise the price or give the line
// away; such a factor counts as no discount.
static double DiscountFactorOrNone(double factor)
{
    return std::isfinite(factor) && factor > 0.0 && factor <= 1.0 ? factor : 1.0;
}

namespace {

// How the shared posting's ends read here.
using O = TagCheckoutOutcome;
const lobbix::MoneyOutcomes<O> kOutcomes{O::Done, O::NotOpen, O::Failed, O::InsufficientBalance,
    O::InsufficientBalance, O::Failed, O::Failed, O::Failed, O::Failed};

} // namespace

PressContent TagCheckoutContent(const TagCheckoutInput& input)
{
    return PressContent()
        .Text("bill", input.billId)
        .Count("mode", input.mode)
        .Count("settle", input.settle ? 1 : 0)
        .Count("leaving", input.leavingTag)
        .Text("remark", input.remark)
        .Text("document", input.docNo)
        .Text("member", input.memberNumber)
        .Amount("amount", input.settleAmount)
        .Amount("cash", input.cash)
        .Amount("voucher", input.voucher)
        .Amount("stored", input.storedValue)
        .Amount("card", input.creditCard)
        .Amount("shown", input.shownTotal);
}

PostingThatStands TagCheckoutThatStands(const TagCheckoutInput& input)
{
    PostingThatStands stands{QStringLiteral("账单"), QStringLiteral("结账"), 0.0, QString()};
    stands.what = QStringLiteral("账单%1").arg(input.billId);
    return stands;
}

void ApplyMemberDiscounts(CADODatabase& main, const QString& billId, const CheckoutMember& member)
{
    // The rule looks at the balance: a member who keeps stored value pays full price.
    const bool fullPrice = member.remain > 1.0;
    main.RunInTransaction([&] {
        lobbix::LockTagBill(main, billId);
        std::vector<std::pair<QString, int>> lines;
        {
            CADORecordset rs(&main);
            rs.Open(QStringLiteral("select strG_CL_ID,nCommodityID from tbl_Guest_ConsumeList where strKaiDanbxID=? "
                                   "and nCommodityID>0 order by strG_CL_ID"),
                    {billId});
            for (; !rs.IsEOF(); rs.MoveNext())
                lines.emplace_back(rs.FieldString(0), rs.FieldInt(1));
        }
        for (const auto& [line, item] : lines) {
            double factor = 1.0;
            if (!fullPrice) {
                CADORecordset rs(&main);
                rs.Open(QStringLiteral("select fdazhebilv from tbl_Commodity_dazhe where nCommodityID=? and "
                                       "nMemberGradeID=? order by ndazheID"),
                        {item, member.gradeId});
                if (!rs.IsEOF())
                    factor = DiscountFactorOrNone(rs.FieldFloat(0));
            }
            Execute(main, QStringLiteral("update tbl_Guest_ConsumeList set fhuiyuanzhekou=? where strG_CL_ID=?"),
                    {factor, line});
        }
        double gradeFactor = 1.0;
        if (!fullPrice && member.gradeFound)
            gradeFactor = DiscountFactorOrNone(member.gradeDiscount);
        Execute(main, QStringLiteral("update tbl_Guest_KaiDan_bxlist set fhuiyuanzhekou=? where strKaiDanID=?"),
                {gradeFactor, billId});
    });
}

TagCheckoutResult CheckOutTagBill(CADODatabase& main, CADODatabase* member, const TagCheckoutInput& given)
{
    TagCheckoutInput input = given;
    input.remark = platform::CutGbk(input.remark, kRemarkBytes);
    input.docNo = platform::CutGbk(input.docNo, kDocNoBytes);
    input.memberNumber = platform::CutGbk(input.memberNumber, kMemberBytes);
    TagCheckoutResult result;

    const bool paid = input.settle && IsMode(input, TagCheckoutMode::Settle);
    double cashKept = 0.0;
    if (input.settle) {
        const TagCheckoutOutcome refused = AmountRefusal(input);
        if (refused != TagCheckoutOutcome::Done)
            return {refused, QString()};
        // A shown total that is no number would switch the check of the lines off.
        if (!std::isfinite(input.shownTotal))
            return {TagCheckoutOutcome::InvalidSettleAmount, QString()};
    }
    if (paid) {
        if (ExcessCents(input) < 0)
            return {TagCheckoutOutcome::Underpaid, QString()};
        // Money that is no cash never comes back as change.
        const TagCheckoutOutcome payment = lobbix::PaymentOutcome(
            lobbix::CheckPayment(PaymentOf(input)), O::Done, O::NonCashOverpaid, O::RefundAbovePaid);
        if (payment != O::Done)
            return {payment, QString()};
        cashKept = CashKept(input);
    }

    // A paid checkout by a member the card names takes the stored-value
    // part and earns points by the global rule; without the member's row
    // nothing can come from stored value.
    const double taken = Cents(input.storedValue);
    lobbix::MoneyPostingSteps steps;
    // A bill is paid once; the checkouts that take no money (on account,
    // free, void, a tag leaving on a bill another tag pays for) may come
    // several to a bill and are found again by the bill itself.
    steps.key = paid ? TagCheckoutKey(input.billId) : input.key;
    steps.postedBy = {&input.operatorName, input.account};
    steps.memberNo = paid ? input.memberNumber : QString();
    steps.memberOptional = true;
    steps.movement = MemberMovement(QString(), -taken, 0.0, 0.0);
    steps.check = [&](const CheckoutMember* row) {
        if (paid && !row && money::IsPositive(taken))
            lobbix::Refuse(TagCheckoutOutcome::InsufficientBalance);
        if (row)
            steps.movement.points = EarnedPoints(main, input.settleAmount);
    };
    steps.writeMemberRows = [&](CADODatabase& db, const CheckoutMember& row, const lobbix::MemberAfter& after,
                                PostingRows& rows) {
        checkout::WriteMemberCheckoutRows(db, row, taken, after.remain, Cents(input.settleAmount),
                                          {input.now, input.account, input.operatorName, input.venueName}, rows);
    };
    steps.writeMain = [&](CADODatabase& db) {
        result.leftTags.clear();
        WriteMain(db, input, cashKept, result);
    };
    const lobbix::MoneyPostingResult posted = lobbix::PostMemberMoney(main, member, steps);
    result.outcome = lobbix::OutcomeOf(posted, kOutcomes);
    result.message = posted.message;
    result.memberSidePending = posted.memberSidePending;
    result.press = lobbix::EndOf(posted);
    result.press.key = steps.key;
    if (result.outcome != TagCheckoutOutcome::Done) {
        result.serial = 0;
        result.leftTags.clear();
    }
    return result;
}

} // namespace oldtags
