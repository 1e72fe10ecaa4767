/*
 * Settles a shop sale and takes its bill number. Settle checks the amounts, works out change, kept
 * cash and points, and hands PostMemberMoney its steps: the member's movement and a writer that
 * puts header, payment, lines and stock into the main database. The content and receipt builders
 * work from the same input and show cash net of change. TakeBillNumberOnce runs apart from Settle
 * and keeps the number under its press's key, so that reopening the sale finds it again.
 */
#include "ShopSale.h"

#include <consumption/StockMoves.h>

#include <common/AmountChecks.h>
#include <common/Codes.h>
#include <common/Numbering.h>
#include <common/PaymentRecord.h>
#include <money/CheckoutMember.h>
#include <tags/CheckoutVoucher.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>
#include <Varnik/TwoDatabasePosting.h>

#include <QCryptographicHash>
#include <QUuid>

#include <memory>

#include <platform/AmountParser.h>
#include <platform/Money.h>

#include <algorithm>
#include <optional>
#include <cmath>

namespace shop {

namespace {



QString Amount(double amount)
{
    return money::Format(amount);
}

using money::InField;
using lobbix::Cents;

bool AmountsValid(const ShopSaleInput& input)
{
    const ShopPayment& p = input.payment;
    if (!lobbix::AllInField({p.allowance, p.cash, p.voucher, p.credit, p.stored}))
        return false;
    if (!InField(p.discount, money::kRateField) || !InField(p.total, money::kPaymentField)
        || !InField(p.toSettle, money::kPaymentField))
        return false;
    // Each line's price, quantity and amount within what a field holds, so
    // no line or total can reach amounts the columns cannot settle.
    for (const CShopLine& line : input.lines)
        if (!InField(line.m_fPrice, money::kPaymentField) || !InField(line.m_fQuantity, money::kQuantityField)
            || line.m_fQuantity <= 0.0 || !InField(line.m_fPrice * line.m_fQuantity, money::kPaymentField))
            return false;
    // The totals the dialog computed, recomputed from the lines and the rate.
    if (!input.lines.empty() && !money::SameCents(p.total, Total(input.lines)))
        return false;
    // The amount to settle must equal total times rate to the cent: 100.00 at a rate of 0.85 needs
    // 85.00, and 85.01 is turned away.
    if (!money::SameCents(p.toSettle, Cents(p.total * p.discount)))
        return false;
    return true;
}

void WriteHeader(CADODatabase& db, const ShopSaleInput& input, double cashKept)
{
    const ShopPayment& p = input.payment;
    CADORecordset rs(&db);
    rs.Open(QStringLiteral("select * from tbl_jz_kdjl where strkdh=NULL"));
    rs.AddNew();
    rs.SetField(QStringLiteral("strkdh"), input.billNo);
    rs.SetField(QStringLiteral("dtkdsj"), input.now);
    // The header is written as settled at once, with dtkdsj and dtjzsj both taking the sale's
    // time.
    rs.SetField(QStringLiteral("nzdzt"), lobbix::Value(lobbix::BillState::Settled));
    rs.SetField(QStringLiteral("nlxbh"), 0);
    rs.SetField(QStringLiteral("fzk"), p.discount);
    rs.SetField(QStringLiteral("strzkyy"), input.discountReason);
    rs.SetField(QStringLiteral("fjcfy"), 0.0);
    rs.SetField(QStringLiteral("fjzje"), Cents(p.total));
    rs.SetField(QStringLiteral("fxszr"), Cents(p.allowance));
    rs.SetField(QStringLiteral("ffkje"), Cents(p.toSettle));
    // Cash less change: a guest who hands over 100.00 for 85.00 leaves 85.00 here.
    rs.SetField(QStringLiteral("fxj"), cashKept);
    rs.SetField(QStringLiteral("fdjq"), Cents(p.voucher));
    rs.SetField(QStringLiteral("fhyk"), Cents(p.stored));
    rs.SetField(QStringLiteral("fkh"), input.memberNo);
    rs.SetField(QStringLiteral("fyhk"), Cents(p.credit));
    rs.SetField(QStringLiteral("strdjh"), input.docNo);
    rs.SetField(QStringLiteral("dtjzsj"), input.now);
    rs.SetField(QStringLiteral("nzhindex"), input.account);
    rs.SetField(QStringLiteral("strdlzh"), input.login);
    rs.SetField(QStringLiteral("strywy"), QString());
    rs.SetField(QStringLiteral("strydr"), QString());
    rs.SetField(QStringLiteral("strbz"), input.remark);
    rs.SetField(QStringLiteral("nxtlbIndex"), input.venueKind);
    rs.Update();
}

void WritePayment(CADODatabase& db, const ShopSaleInput& input, double cashKept)
{
    const ShopPayment& p = input.payment;
    // The fields are filled by position, so their order matters. The kept cash is the same value
    // the header takes, which keeps the two records in agreement.
    lobbix::WritePaymentRecord(db, {lobbix::PaymentKind::Shop, input.venueKind, input.account, input.login, input.now,
                                    p.toSettle, cashKept, p.stored, input.memberNo, p.credit, p.voucher, input.docNo,
                                    input.remark});
}

void WriteLines(CADODatabase& db, const ShopSaleInput& input)
{
    const StockMoveContext context{input.account, QString(), input.now, input.venueKind};
    for (const CShopLine& line : input.lines) {
        CADORecordset rs(&db);
        rs.Open(QStringLiteral("select * from tbl_jz_bkxfb where nxfjlsy=NULL"));
        rs.AddNew();
        rs.SetField(QStringLiteral("nlxbh"), 0);
        // A shop line belongs to no number: strbhname is empty, nbhIndex is 0, and strkdh alone
        // ties the line to its bill.
        rs.SetField(QStringLiteral("strbhname"), QString());
        rs.SetField(QStringLiteral("strkdh"), input.billNo);
        rs.SetField(QStringLiteral("nbhIndex"), 0);
        rs.SetField(QStringLiteral("nxfxmIndex"), line.m_nItemId);
        rs.SetField(QStringLiteral("strxfxmname"), line.m_strName);
        rs.SetField(QStringLiteral("njsIndex"), 0);
        rs.SetField(QStringLiteral("strjsbh"), QString());
        rs.SetField(QStringLiteral("fjg"), line.m_fPrice);
        rs.SetField(QStringLiteral("fsm"), line.m_fQuantity);
        rs.SetField(QStringLiteral("dtjlsj"), input.now);
        rs.SetField(QStringLiteral("nzs"), lobbix::Value(lobbix::LineKind::Normal));
        rs.SetField(QStringLiteral("nzhindex"), input.account);
        rs.SetField(QStringLiteral("strdlzh"), input.login);
        rs.SetField(QStringLiteral("strbz"), QString());
        rs.SetField(QStringLiteral("nxtlbIndex"), input.venueKind);
        rs.Update();

        double remaining = 0.0;
        int typeId = 0;
        // A movement is written only when TakeStock returns true, with the remaining stock and
        // type it filled in. Otherwise the sold line stands without one.
        if (stock::TakeStock(db, line.m_nItemId, line.m_fQuantity, remaining, typeId))
            stock::WriteMove(db, {line.m_nItemId, line.m_strName, typeId, input.venueKind, stock::kSold,
                                  StockMoveKind::StockOut, line.m_fQuantity, remaining},
                             context);
    }
}

// Everything the sale writes to the main database. A bill number that is
// already a bill is refused, so a settlement is never written twice.
void WriteSale(CADODatabase& db, const ShopSaleInput& input, double cashKept)
{
    // A header that cannot be read is no header: the sale stops.
    const std::unique_ptr<CADORecordset> existing(
        db.Query(QStringLiteral("select strkdh from tbl_jz_kdjl where strkdh=?"), {input.billNo}));
    if (existing && !existing->IsEOF())
        lobbix::Refuse(ShopOutcome::AlreadySettled);
    WriteHeader(db, input, cashKept);
    WritePayment(db, input, cashKept);
    WriteLines(db, input);
}

QString Row(const QString& name, const QString& subtotal, const QString& price, const QString& quantity)
{
    return checkout::VoucherRow({{name, 12}, {subtotal, 6}, {price, 6}, {quantity, 6}});
}

} // namespace

// Change comes out of cash alone, hence the cap at cash. For 85.00, cash of 100.00 gives back
// 15.00, while a voucher of 100.00 without cash gives back 0.00. An underpaid sale comes out
// negative, cash of 50.00 giving -35.00, and Settle reads that as Unbalanced.
double Change(const ShopPayment& p)
{
    const qint64 paid = money::ToCents(p.allowance) + money::ToCents(p.cash) + money::ToCents(p.voucher)
                        + money::ToCents(p.credit) + money::ToCents(p.stored);
    const qint64 change = std::min(paid - money::ToCents(p.toSettle), money::ToCents(p.cash));
    return money::FromCents(change);
}

// Kept cash, credit and stored value earn points; allowance and voucher earn none. For 85.00 paid
// with a voucher of 20.00 and cash of 100.00, the change is 35.00 and the points are 65.00.
// Negative change is raised to 0 first, as a shortfall would otherwise add to the points.
double EarnedPoints(const ShopPayment& p)
{
    const double change = std::max(0.0, Change(p));
    return money::FromCents(std::max<qint64>(
        0, money::ToCents(p.cash) - money::ToCents(change) + money::ToCents(p.credit) + money::ToCents(p.stored)));
}

// Line amounts become cents one by one before they are added: 2.50 x 3 and 4.00 x 1 give 750 + 400
// cents, so 11.50. AmountsValid compares the dialog's total with this sum, so both must round the
// same way.
double Total(const std::vector<CShopLine>& lines)
{
    qint64 cents = 0;
    for (const CShopLine& line : lines)
        cents += money::ToCents(line.m_fPrice * line.m_fQuantity);
    return money::FromCents(cents);
}

// Settle falls back to this key when the input carries none. It depends on the bill number alone,
// so settling the same bill again uses the same key.
QString PostingKey(const QString& billNo)
{
    return QStringLiteral("shop:") + billNo;
}

PressContent SaleContent(const ShopSaleInput& input)
{
    const ShopPayment& p = input.payment;
    // The bill number the checkout took is no part of what the cashier
    // charges: the same goods for the same customer are the same sale,
    // whichever checkout took which number.
    PressContent content;
    for (const CShopLine& line : input.lines)
        content.Count("item", line.m_nItemId)
            .Text("name", line.m_strName)
            .Amount("price", line.m_fPrice)
            .Amount("quantity", line.m_fQuantity);
    // Cash goes in net of change: 100.00 handed over with 15.00 back gives the same content as
    // exactly 85.00.
    return content.Amount("total", p.total)
        .Amount("discount", p.discount)
        .Amount("settle", p.toSettle)
        .Amount("allowance", p.allowance)
        .Amount("cash", p.cash - std::max(0.0, Change(p)))
        .Amount("voucher", p.voucher)
        .Amount("credit", p.credit)
        .Amount("stored", p.stored)
        .Text("member", input.memberNo)
        .Text("reason", input.discountReason)
        .Text("remark", input.remark)
        .Text("document", input.docNo);
}

PostingThatStands SaleThatStands(const ShopSaleInput& input)
{
    return {QStringLiteral("货款"), QStringLiteral("收取"), Cents(input.payment.toSettle), input.billNo};
}

QStringList ReceiptLines(const ShopSaleInput& input, const ShopMemberView* member, const QString& printTime)
{
    const ShopPayment& p = input.payment;
    const QString separator(39, u'-');
    QStringList lines;
    lines << QStringLiteral("超市收款凭证") << QStringLiteral("账单号:%1").arg(input.billNo) << separator;
    lines << Row(QStringLiteral("项目"), QStringLiteral("小计"), QStringLiteral("单价"), QStringLiteral("数量"));
    for (const CShopLine& line : input.lines)
        lines << Row(line.m_strName, Amount(line.m_fPrice * line.m_fQuantity), Amount(line.m_fPrice),
                     Amount(line.m_fQuantity));
    lines << separator;
    lines << QStringLiteral("合计:%1").arg(Amount(p.total)) << QStringLiteral("折扣:%1").arg(Amount(p.discount))
          << QStringLiteral("结算:%1").arg(Amount(p.toSettle)) << QStringLiteral("折让:%1").arg(Amount(p.allowance))
          << QStringLiteral("现金:%1").arg(Amount(p.cash - std::max(0.0, Change(p))))
          << QStringLiteral("代金券:%1").arg(Amount(p.voucher)) << QStringLiteral("信用卡:%1").arg(Amount(p.credit))
          << QStringLiteral("储值卡:%1").arg(Amount(p.stored));
    // Without a member the card block is left out. Points and balance print as the caller passed
    // them; this sale's effect is not worked in here.
    if (member)
        lines << separator << QStringLiteral("持卡人:%1").arg(member->name)
              << QStringLiteral("积分:%1").arg(Amount(member->points))
              << QStringLiteral("储值金额:%1").arg(Amount(member->remain));
    lines << separator << QStringLiteral("请当面核对金额") << QStringLiteral("客人签署 GUEST'S SIGNATURE：")
          << QString(33, u'-') << QStringLiteral("操作员：%1").arg(input.login)
          << QStringLiteral("打印时间:%1").arg(printTime);
    return lines;
}

namespace {

// How the shared posting's ends read here.
using O = ShopOutcome;
// The list is positional, one outcome for each end of the shared posting. A missing member and a
// short balance keep outcomes of their own; the last four ends read as Failed.
const lobbix::MoneyOutcomes<O> kOutcomes{O::Settled, O::AlreadySettled, O::Failed, O::MemberMissing,
    O::InsufficientBalance, O::Failed, O::Failed, O::Failed, O::Failed};

} // namespace

ShopResult Settle(CADODatabase& main, CADODatabase* member, const ShopSaleInput& given)
{
    // The steps point into this copy: postedBy keeps the address of its login and the writers
    // capture it by reference, so it must live until PostMemberMoney returns. A login changed
    // through that pointer would also reach rows written afterwards.
    ShopSaleInput input = given;
    if (!AmountsValid(input))
        return {ShopOutcome::InvalidAmount, QString(), false};
    const double change = Change(input.payment);
    if (money::IsNegative(change))
        return {ShopOutcome::Unbalanced, QString(), false};
    const double cashKept = Cents(input.payment.cash - std::max(0.0, change));
    const double stored = Cents(input.payment.stored);

    // Stored value has to come off a member's card, so it needs a member number; other payments do
    // not.
    if (input.memberNo.isEmpty() && money::IsPositive(stored))
        return {ShopOutcome::StoredWithoutMember, QString(), false};

    lobbix::MoneyPostingSteps steps;
    steps.key = input.key.isEmpty() ? PostingKey(input.billNo) : input.key;
    steps.postedBy = {&input.login, input.account};
    steps.memberNo = input.memberNo;
    // The stored value goes in negative because it leaves the card, the points positive: 30.00
    // stored and 55.00 cash give -30.00 and 85.00 points.
    steps.movement = {QString(), -stored, EarnedPoints(input.payment), 0.0};
    steps.stands = SaleThatStands(input);
    // The movement row is for stored value spent, with the balance after the posting. A sale that
    // merely earns points writes none here.
    steps.writeMemberRows = [&](CADODatabase& db, const CheckoutMember& row, const lobbix::MemberAfter& after,
                                PostingRows& rows) {
        if (money::IsPositive(stored))
            checkout::WriteMemberMovement(db, row, QStringLiteral("消费"), stored, after.remain,
                                          {input.now, input.account, input.login, input.venueName}, rows);
    };
    steps.writeMain = [&](CADODatabase& db) { WriteSale(db, input, cashKept); };
    const lobbix::MoneyPostingResult posted = lobbix::PostMemberMoney(main, member, steps);
    ShopResult result = lobbix::ResultOf<ShopResult>(posted, kOutcomes);
    result.press = lobbix::EndOf(posted);
    return result;
}

namespace {

// Where a number taken under a key is kept: a decision row of its own
// beside the key's (tbl_jz_Posting), its token made from the key.
QString KeptNumberToken(const QString& key)
{
    // SHA-1 in hex is 40 characters, so the token is 47 characters long whatever the length of the
    // key.
    return QStringLiteral("billno:")
           + QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex());
}

// The number kept under `key`; empty when none. Throws CAdoError.
QString KeptBillNumber(CADODatabase& main, const QString& key)
{
    CADORecordset rs(&main);
    // In this row strPostingKey holds the bill number, not a key. A query that does not open
    // throws, so an unread number is not mistaken for a missing one.
    if (!rs.Open(QStringLiteral("select strPostingKey from tbl_jz_Posting where strPostingToken=? and nCommitted=1"),
                 {KeptNumberToken(key)}))
        throw CAdoError(QStringLiteral("数据读取失败。"));
    return rs.IsEOF() ? QString() : rs.FieldString(0);
}

} // namespace

// The random sale identifier is made once for each object and goes into the content of its
// presses. Taking a number again with the same object therefore repeats the same press, while a
// new object stands for a new sale.
BillNumbering::BillNumbering()
    : presses(QStringLiteral("shopbillno"))
    , sale(QUuid::createUuid().toString(QUuid::Id128))
{
}

// Gives a sale one bill number even when its checkout is opened again. The press either takes a
// number and keeps it under its key, or learns that an earlier press stands and reads that number.
// Failures reach the caller as CAdoError.
QString TakeBillNumberOnce(CADODatabase& main, BillNumbering& numbering, const QDateTime& now,
                           const QString& shiftStart, int venueKind)
{
    const PressContent content =
        PressContent().Text("press", QStringLiteral("billno")).Text("sale", numbering.sale);
    // An earlier opening of this sale whose outcome was not known pressed
    // under this very key: the series is renewed only once a fate is known.
    const QString earlierKey = numbering.presses.KeyOf(content);
    QString number;
    std::optional<CAdoError> failure;
    const PostingThatStands stands{QStringLiteral("账单号"), QStringLiteral("取号"), 0.0, QString()};
    const PressAnswer answer = numbering.presses.Press(&main, nullptr, content, stands, [&](const QString& key) {
        PressEnd end;
        try {
            // Number, posting key and kept row commit together, so a committed number can be found
            // again under its key.
            main.RunInTransaction([&] {
                number = lobbix::TakeBillNumber(main, now, shiftStart, venueKind);
                RecordPostingKey(main, key);
                CADORecordset rs(&main);
                rs.Execute(QStringLiteral("insert into tbl_jz_Posting (strPostingToken, strPostingKey, nCommitted, "
                                          "dtDecided) values (?, ?, 1, GetDate())"),
                           {KeptNumberToken(key), number});
            });
            end.fate = PressFate::Posted;
            return end;
        } catch (const CAdoError& error) {
            // The number may already be set when the transaction fails; clearing it keeps an
            // uncommitted number from being returned.
            number.clear();
            failure = error;
            // Other errors end the press here as not posted. A lost connection with an unknown
            // outcome goes on to the lookup below.
            if (!tablor::IsConnectionLost(error) || error.Description() != tablor::ConnectionLostOutcomeUnknownText())
                return end;
        }
        // The commit's answer was lost: what is kept under the key says
        // whether it was done.
        try {
            number = KeptBillNumber(main, key);
            // The kept row was written in that transaction, so finding it proves the commit and
            // the error is dropped. With none found, the error stays and is thrown after the
            // press.
            if (!number.isEmpty()) {
                failure.reset();
                end.fate = PressFate::Posted;
            }
        } catch (const CAdoError&) {
            end.fate = PressFate::Unknown;
        }
        return end;
    });
    switch (answer.step) {
    // Nothing taken: the opening tells why, and the next one takes its number.
    case PressAnswer::Step::EarlierNotKnown:
    case PressAnswer::Step::SameNotTaken: throw CAdoError(answer.told);
    case PressAnswer::Step::EarlierStands:
    case PressAnswer::Step::ChangedNotTaken:
        // The number the earlier opening took stands: it is read, none taken.
        number = KeptBillNumber(main, earlierKey);
        // An earlier press stands but its number cannot be found: the call stops instead of taking
        // a second number.
        if (number.isEmpty())
            throw CAdoError(QStringLiteral("上次取的账单号没有找到，请关闭后重新打开。"));
        return number;
    case PressAnswer::Step::Pressed: break;
    }
    // Set when no number was taken or its fate is unknown. The caller gets the transaction's
    // error, not the one from the lookup.
    if (failure)
        throw *failure;
    return number;
}

} // namespace shop
