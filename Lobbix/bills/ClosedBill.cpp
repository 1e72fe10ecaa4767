/*
 * Reads a settled bill for display and posts corrections to it, either to the payment split in its
 * header or to the price and quantity of one bought line. Resettle and EditLine take the values as
 * they were loaded beside the new ones, and return early when an amount is out of range or nothing
 * changed. Otherwise they go through Run with an update whose where clause repeats loaded values,
 * so a record changed in the meantime matches no row and is refused. The log rows are written in
 * the same work, after the update.
 */
#include "ClosedBill.h"

#include <common/BillLock.h>
#include <common/Codes.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>

#include <platform/AmountParser.h>
#include <platform/DateTime.h>
#include <platform/Gbk.h>
#include <platform/Money.h>
#include <platform/Reporting.h>

#include <cmath>
#include <functional>
#include <memory>

namespace bills {

namespace {

using lobbix::UsageState;
using lobbix::Value;

// Both limits count GBK bytes, not characters: 1000 bytes hold 500 Chinese characters. CutGbk
// applies them before the text reaches the database.
constexpr int kLogTextBytes = 2056; // tbl_system_logm.strsj
constexpr int kRemarkBytes = 1000;  // tbl_jz_kdjl.strbz

using tablor::Execute;

// Appends to `lines`, so the order of the calls is the order of the blocks on screen and paper.
// The kind comes from the caller, not from the row: each query must select just the rows that
// belong to it. The SQL takes the bill number as its single parameter.
void AppendLines(CADODatabase& main, const QString& sql, const QString& billNo, int kind,
                 std::vector<ClosedBillLine>& lines)
{
    CADORecordset rs(&main);
    if (!rs.Open(sql, {billNo}))
        return;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        ClosedBillLine line;
        // The item is held by pointer, so its address stays the same when the vector grows and a
        // receipt's line list can point to it.
        line.item = std::make_unique<CBillItem>();
        CBillItem& item = *line.item;
        item.m_nId = rs.FieldInt(QStringLiteral("nxfjlsy"));
        item.m_strName = rs.FieldString(QStringLiteral("strxfxmname"));
        item.m_fPrice = rs.FieldFloat(QStringLiteral("fjg"));
        item.m_fQuantity = rs.FieldFloat(QStringLiteral("fsm"));
        item.m_fDiscount = rs.FieldFloat(QStringLiteral("fxfzkl"));
        item.m_nNoDiscount = rs.FieldInt(QStringLiteral("nybdz"));
        item.m_nKind = kind;
        item.m_strNumber = rs.FieldString(QStringLiteral("strbhname"));
        line.time = platform::FormatDateTime(rs.FieldODT(QStringLiteral("dtjlsj")));
        line.operatorName = rs.FieldString(QStringLiteral("strdlzh"));
        lines.push_back(std::move(line));
    }
}

using money::InField;

// The header columns a re-settle may change, with the names the log gives them.
struct Column {
    const char* column;
    const char16_t* label;
    // A pointer to member lets one loop read the same column from the typed and the loaded split,
    // which keeps the update, its guard and the log in step.
    double PaymentSplit::*member;
};

// A new entry here is written, guarded and logged by Resettle without further code, but Balances
// and SplitText name their amounts one by one and must be extended as well.
const Column kNumberColumns[] = {
    {"ffkje", u"付款金额", &PaymentSplit::paid},      {"fxszr", u"销售折让", &PaymentSplit::allowance},
    {"fxj", u"现金", &PaymentSplit::cash},            {"fdjq", u"代金券", &PaymentSplit::voucher},
    {"fhyk", u"储值卡", &PaymentSplit::storedValue}, {"fyhk", u"信用卡", &PaymentSplit::bankCard},
};
// Voucher and stored value are absent, so re-settling a room bill leaves fdjq and fhyk untouched.
// The label for fyhk differs from the one above and affects the log text alone.
const Column kRoomColumns[] = {
    {"ffkje", u"付款金额", &PaymentSplit::paid}, {"fxszr", u"销售折让", &PaymentSplit::allowance},
    {"fxj", u"现金", &PaymentSplit::cash},       {"fyhk", u"POS", &PaymentSplit::bankCard},
    {"fySq", u"预授权", &PaymentSplit::preAuth},
};

void Log(CADODatabase& db, int account, const QDateTime& now, const QString& text)
{
    Execute(db, QStringLiteral("insert into tbl_system_logm (nzhindex,Datecz,strsj) values (?,?,?)"),
            {account, now, platform::CutGbk(text, kLogTextBytes)});
}

// Bill 1001 with cash changed from 100.00 to 80.00 gives 反打单1001,现金:100.00->80.00. The four texts
// go into one arg call because it replaces all markers in a single pass; with chained calls a
// remark containing %4 would be taken for a marker.
QString LogText(const QString& billNo, const QString& what, const QString& before, const QString& after)
{
    return QStringLiteral("反打单%1,%2:%3->%4").arg(billNo, what, before, after);
}

// Which of the two refusals a guarded write that changed nothing meets.
ResettleOutcome Missed(CADODatabase& db, const QString& sql, const QVariantList& params)
{
    // The query must look the record up by its key alone, without the loaded values. No row then
    // means the record is gone, and a row means it exists but no longer matches the guard.
    CADORecordset rs(&db);
    rs.Open(sql, params);
    return rs.IsEOF() ? ResettleOutcome::BillMissing : ResettleOutcome::ChangedElsewhere;
}

// Runs `work` as one posting of the main database alone under `key`.
ResettleResult Run(CADODatabase& main, const QString& key, const PostingThatStands& stands,
                   const std::function<void()>& work)
{
    lobbix::MoneyPostingSteps steps;
    steps.key = key;
    steps.stands = stands;
    steps.writeMain = [&](CADODatabase&) { work(); };
    const lobbix::MoneyPostingResult posted = lobbix::PostMemberMoney(main, nullptr, steps);
    // The outcome starts as Failed, so an end the switch does not list keeps that outcome together
    // with the posting's message.
    ResettleResult result{ResettleOutcome::Failed, posted.message, lobbix::EndOf(posted)};
    switch (posted.end) {
    // Saved by an earlier press of the key: `message` tells what stands.
    case lobbix::MoneyEnd::AlreadyPosted:
    case lobbix::MoneyEnd::Posted: result.outcome = ResettleOutcome::Saved; break;
    // The refusal is the ResettleOutcome that the work handed to lobbix::Refuse, here turned back
    // from its stored form.
    case lobbix::MoneyEnd::Refused: result.outcome = static_cast<ResettleOutcome>(posted.refusal); break;
    default: break;
    }
    return result;
}

// Joins the amounts and the guest type in a fixed order, for example
// 100.00|0.00|60.00|0.00|0.00|40.00|0.00|1. The remark is not part of it; ResettleContent adds it
// as a text of its own.
QString SplitText(const PaymentSplit& split)
{
    return QStringList{money::Format(split.paid),    money::Format(split.allowance), money::Format(split.cash),
                       money::Format(split.voucher), money::Format(split.storedValue), money::Format(split.bankCard),
                       money::Format(split.preAuth), QString::number(split.guestKind)}
        .join(QLatin1Char('|'));
}

} // namespace

// Collects numbers, then lines, then the header. A failed header query returns with readFailure
// set and the numbers and lines read so far; a bill without a header row returns with neither
// readFailure nor found set here. Callers need to test readFailure first to tell the two apart.
ClosedBill LoadClosedBill(CADODatabase& main, const QString& billNo, GiftLines gifts)
{
    ClosedBill bill;
    {
        CADORecordset rs(&main);
        if (rs.Open(QStringLiteral("select * from tbl_jz_kdbhsyb where strkdh=? order by nkdbhsysy"), {billNo})) {
            for (; !rs.IsEOF(); rs.MoveNext()) {
                const QString number = rs.FieldString(QStringLiteral("strbhname"));
                // The mark for a number that has left goes into the display list alone. With A01
                // gone and A02 still there, numbers holds A01(已走) and A02, while numberList is
                // A01;A02; for the receipts.
                const bool left = rs.FieldInt(QStringLiteral("nztbz")) == Value(UsageState::Left);
                bill.numbers << (left ? number + QStringLiteral("(已走)") : number);
                bill.numberList += number + QLatin1Char(';');
            }
        }
    }
    // Bought lines have nzs=0 and are split by nbjrzdxf: 0 goes into the minimum group, 1 outside
    // it. The receipts print the two as separate blocks with their own subtotals.
    AppendLines(main,
                QStringLiteral("select * from tbl_jz_bkxfb where strkdh=? and nzs=0 and nbjrzdxf=0 "
                               "order by strbhname,dtjlsj,nxfjlsy"),
                billNo, BillItemMinimumGroup, bill.lines);
    AppendLines(main,
                QStringLiteral("select * from tbl_jz_bkxfb where strkdh=? and nzs=0 and nbjrzdxf=1 "
                               "order by strbhname,dtjlsj,nxfjlsy"),
                billNo, BillItemOutsideMinimum, bill.lines);
    // A line with nzs=2 is loaded under AllOther but not under the other choice, which takes nzs=1
    // alone. Either way it is shown as a gift.
    AppendLines(main,
                gifts == GiftLines::AllOther
                    ? QStringLiteral("select * from tbl_jz_bkxfb where strkdh=? and nzs<>0 "
                                     "order by strbhname,dtjlsj,nxfjlsy")
                    : QStringLiteral("select * from tbl_jz_bkxfb where strkdh=? and nzs=1 "
                                     "order by strbhname,dtjlsj,nxfjlsy"),
                billNo, BillItemGift, bill.lines);

    // Declared outside the try so that the recordset outlives it and the fields can be read below.
    std::unique_ptr<CADORecordset> header;
    try {
        header.reset(main.Query(QStringLiteral("select * from tbl_jz_kdjl where strkdh=?"), {billNo}));
    } catch (const CAdoError& error) {
        bill.readFailure = lobbix::BillReadFailedText(error.Description());
        platform::ReportError(bill.readFailure);
        return bill;
    }
    if (header && !header->IsEOF()) {
        CADORecordset& rs = *header;
        bill.found = true;
        bill.state = rs.FieldInt(QStringLiteral("nzdzt"));
        bill.openTime = platform::FormatDateTime(rs.FieldODT(QStringLiteral("dtkdsj")));
        PaymentSplit& split = bill.split;
        split.paid = rs.FieldFloat(QStringLiteral("ffkje"));
        split.allowance = rs.FieldFloat(QStringLiteral("fxszr"));
        split.cash = rs.FieldFloat(QStringLiteral("fxj"));
        split.voucher = rs.FieldFloat(QStringLiteral("fdjq"));
        split.storedValue = rs.FieldFloat(QStringLiteral("fhyk"));
        split.bankCard = rs.FieldFloat(QStringLiteral("fyhk"));
        split.preAuth = rs.FieldFloat(QStringLiteral("fySq"));
        split.guestKind = rs.FieldInt(QStringLiteral("nlblx"));
        split.remark = rs.FieldString(QStringLiteral("strbz"));
    }
    return bill;
}

// Compares whole cents, since sums of doubles such as 0.1 + 0.2 do not come out exact. The
// allowance counts as a part: 5.00 allowance, 60.00 cash and 35.00 by card balance 100.00 paid, as
// 500 + 6000 + 3500 = 10000. The pre-authorisation counts for a room bill alone.
bool Balances(const PaymentSplit& split, bool roomBill)
{
    const qint64 parts = money::ToCents(split.allowance) + money::ToCents(split.cash) + money::ToCents(split.voucher)
                         + money::ToCents(split.storedValue) + money::ToCents(split.bankCard)
                         + (roomBill ? money::ToCents(split.preAuth) : 0);
    return parts == money::ToCents(split.paid);
}

// Describes a press by what was loaded and what was typed. The account and the time are left out,
// so pressing the same edit again later yields the same content.
PressContent ResettleContent(const ResettleInput& input)
{
    return PressContent()
        .Text("press", QStringLiteral("resettle"))
        .Text("bill", input.billNo)
        .Count("state", input.loadedState)
        .Text("loaded", SplitText(input.loaded))
        .Text("loadedRemark", input.loaded.remark)
        .Text("typed", SplitText(input.typed))
        .Text("remark", input.typed.remark)
        .Count("room", input.roomBill ? 1 : 0);
}

PostingThatStands ResettleThatStands(const QString& billNo)
{
    PostingThatStands stands{QStringLiteral("反打单"), QStringLiteral("保存"), 0.0, QString()};
    stands.what = QStringLiteral("账单%1的反打单修改").arg(billNo);
    return stands;
}

// The old values belong to the content: changing a price from 10.00 to 12.00 and from 11.00 to
// 12.00 are two different edits.
PressContent LineEditContent(const LineEditInput& input)
{
    return PressContent()
        .Text("press", QStringLiteral("line"))
        .Text("bill", input.billNo)
        .Count("line", input.lineId)
        .Amount("oldPrice", input.oldPrice)
        .Amount("oldQuantity", input.oldQuantity)
        .Amount("price", input.price)
        .Amount("quantity", input.quantity);
}

// Names the new price and quantity, for example 消费记录啤酒改为单价18.00、数量2.00, so the operator can tell
// which edit the message is about.
PostingThatStands LineEditThatStands(const LineEditInput& input)
{
    PostingThatStands stands{QStringLiteral("反打单"), QStringLiteral("保存"), 0.0, QString()};
    stands.what = QStringLiteral("消费记录%1改为单价%2、数量%3")
                      .arg(input.name, money::Format(input.price), money::Format(input.quantity));
    return stands;
}

ResettleResult Resettle(CADODatabase& main, const ResettleInput& input)
{
    PaymentSplit typed = input.typed;
    // Cut before anything is compared or logged, so the unchanged test, the update and the log all
    // see the text that will be stored. A longer remark that differs from the loaded one only
    // beyond the limit counts as unchanged.
    typed.remark = platform::CutGbk(typed.remark, kRemarkBytes);
    for (double amount : {typed.paid, typed.allowance, typed.cash, typed.voucher, typed.storedValue, typed.bankCard,
                          typed.preAuth})
        if (!InField(amount, money::kPaymentField))
            return {ResettleOutcome::InvalidAmount, QString()};
    if (!Balances(typed, input.roomBill))
        return {ResettleOutcome::Unbalanced, QString()};

    const auto& columns = input.roomBill ? std::vector<Column>(std::begin(kRoomColumns), std::end(kRoomColumns))
                                         : std::vector<Column>(std::begin(kNumberColumns), std::end(kNumberColumns));
    QString sets;
    QString guard;
    QVariantList setValues;
    QVariantList guardValues;
    for (const Column& column : columns) {
        const QString name = QString::fromLatin1(column.column);
        sets += name + QStringLiteral("=?,");
        setValues << money::RoundCents(typed.*column.member);
        // A float column is compared to the cent it was loaded with.
        guard += QStringLiteral(" and abs(coalesce(%1,0)-?)<0.005").arg(name);
        // With the 0.005 tolerance a loaded 100.00 still matches a column holding 100.004, but not
        // 100.01. The coalesce lets a null column match a loaded zero.
        guardValues << money::RoundCents(input.loaded.*column.member);
    }
    // Each column above leaves a trailing comma, so the remark has to close the list.
    sets += QStringLiteral("strbz=?");
    setValues << typed.remark;
    if (input.roomBill) {
        sets += QStringLiteral(",nlblx=?");
        setValues << typed.guestKind;
    }
    // The bill as it was loaded again: nothing to save, and no key kept for nothing.
    bool unchanged = typed.remark == input.loaded.remark && (!input.roomBill || typed.guestKind == input.loaded.guestKind);
    // Cents are compared here too, so noise in a double is not taken for an edit.
    for (const Column& column : columns)
        unchanged = unchanged && money::ToCents(typed.*column.member) == money::ToCents(input.loaded.*column.member);
    if (unchanged)
        return {ResettleOutcome::Saved, QString()};
    const QString update = QStringLiteral("update tbl_jz_kdjl set %1 where strkdh=? and nzdzt=?%2").arg(sets, guard);
    QVariantList params = setValues;
    // The parameters are positional: new values, bill number, state, then guard values. A room
    // bill binds 7 + 2 + 5 = 14 of them, any other bill 7 + 2 + 6 = 15; a reordered clause needs
    // the same reordering here.
    params << input.billNo << input.loadedState;
    params += guardValues;

    return Run(main, input.key, ResettleThatStands(input.billNo), [&] {
        // No updated row means the bill is gone, its state has moved on, or a guarded amount
        // differs; Missed tells the first case from the others.
        if (Execute(main, update, params) != 1)
            lobbix::Refuse(Missed(main, QStringLiteral("select strkdh from tbl_jz_kdjl where strkdh=?"),
                                  {input.billNo}));
        for (const Column& column : columns) {
            const double before = input.loaded.*column.member;
            const double after = typed.*column.member;
            if (!money::SameCents(before, after))
                Log(main, input.account, input.now,
                    LogText(input.billNo, QString::fromUtf16(column.label), money::Format(before),
                            money::Format(after)));
        }
        // The guest type is logged for room bills alone because the update writes it just for
        // them.
        if (input.roomBill && input.loaded.guestKind != typed.guestKind)
            Log(main, input.account, input.now,
                LogText(input.billNo, QStringLiteral("来宾类型"), QString::number(input.loaded.guestKind),
                        QString::number(typed.guestKind)));
        // Two remarks of 1000 bytes and the 14 fixed bytes around them make 2014, which leaves 42
        // of the 2056 log bytes for the bill number.
        if (input.loaded.remark != typed.remark)
            Log(main, input.account, input.now,
                LogText(input.billNo, QStringLiteral("备注"), input.loaded.remark, typed.remark));
    });
}

// Changes the line's price and quantity and nothing else: its factor and the amounts in the bill's
// header stay as they are. Price and quantity are checked against different field ranges.
ResettleResult EditLine(CADODatabase& main, const LineEditInput& input)
{
    if (!InField(input.price, money::kPaymentField) || !InField(input.quantity, money::kQuantityField))
        return {ResettleOutcome::InvalidAmount, QString()};
    // The line as it stands: nothing to save, and no key kept for nothing.
    if (money::ToCents(input.price) == money::ToCents(input.oldPrice)
        && money::ToCents(input.quantity) == money::ToCents(input.oldQuantity))
        return {ResettleOutcome::Saved, QString()};
    return Run(main, input.key, LineEditThatStands(input), [&] {
        const long changed =
            Execute(main,
                    QStringLiteral("update tbl_jz_bkxfb set fjg=?,fsm=? where nxfjlsy=? and strkdh=? "
                                   "and abs(coalesce(fjg,0)-?)<0.005 and abs(coalesce(fsm,0)-?)<0.005"),
                    {money::RoundCents(input.price), money::RoundCents(input.quantity), input.lineId, input.billNo,
                     money::RoundCents(input.oldPrice), money::RoundCents(input.oldQuantity)});
        // The bill number is part of the lookup as well, so a line id found under another bill
        // counts as missing.
        if (changed != 1)
            lobbix::Refuse(Missed(main, QStringLiteral("select nxfjlsy from tbl_jz_bkxfb where nxfjlsy=? and strkdh=?"),
                                  {input.lineId, input.billNo}));
        // One log row carries both values even if one of them stayed the same, so a change of
        // quantity alone may show 单价:10.00->10.00.
        Log(main, input.account, input.now,
            QStringLiteral("反打单%1,%2 单价:%3->%4 数量:%5->%6")
                .arg(input.billNo, input.name, money::Format(input.oldPrice), money::Format(input.price),
                     money::Format(input.oldQuantity), money::Format(input.quantity)));
    });
}

} // namespace bills
