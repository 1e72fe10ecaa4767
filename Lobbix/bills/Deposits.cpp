/*
 * Takes and refunds guest deposits in the main database and lists them with a total. TakeDeposit
 * and RefundDeposit each fill a MoneyPostingSteps and hand it to lobbix::PostMemberMoney; the
 * writeMain step changes the deposit table first and then adds a payment row through WritePayment,
 * so both rows belong to one posting. ResultOf turns the end of that posting into a DepositResult.
 * The content functions describe a press for its key, and the ThatStands functions supply the
 * wording for a posting that is already there.
 */
#include "Deposits.h"

#include <common/Codes.h>
#include <common/ColumnSizes.h>
#include <common/NameLookups.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>

#include <platform/AmountParser.h>
#include <platform/DateTime.h>
#include <platform/Gbk.h>
#include <platform/Money.h>

#include <cmath>

namespace bills {

namespace {

// Column widths in GBK bytes, to which CutGbk shortens each text before it is stored. The first
// four also limit the edits of the deposit dialog.
constexpr int kRoomBytes = columnsize::kDepositRoom;
constexpr int kNameBytes = columnsize::kDepositName;
constexpr int kIdBytes = columnsize::kDepositId;
constexpr int kRemarkBytes = columnsize::kDepositRemark;
constexpr int kLoginBytes = columnsize::kLoginName;

// Adds one payment row inside the caller's posting. The full amount goes into both ffkje and fxj,
// with zero in fyhk, and its sign tells a take from a refund.
void WritePayment(CADODatabase& db, const DepositDesk& desk, const char16_t* kind, double amount)
{
    CADORecordset rs(&db);
    // A comparison with NULL is never true in standard SQL, so this opens the table's columns
    // without loading rows, ready for AddNew.
    rs.Open(QStringLiteral("select * from tbl_jz_skjl where nskjlsy=NULL"));
    rs.AddNew();
    rs.SetField(QStringLiteral("nlxbh"), desk.venueKind);
    rs.SetField(QStringLiteral("strczlx"), QString::fromUtf16(kind));
    rs.SetField(QStringLiteral("ffkje"), amount);
    rs.SetField(QStringLiteral("fxj"), amount);
    rs.SetField(QStringLiteral("fyhk"), 0.0);
    rs.SetField(QStringLiteral("dtjzsj"), desk.now);
    rs.SetField(QStringLiteral("nzhindex"), desk.account);
    rs.SetField(QStringLiteral("strdlzh"), platform::CutGbk(desk.operatorName, kLoginBytes));
    rs.SetField(QStringLiteral("nxtlbIndex"), desk.venueKind);
    rs.SetField(QStringLiteral("fySq"), 0.0);
    rs.SetField(QStringLiteral("fysqwc"), 0.0);
    rs.Update();
}

// How the shared posting's end reads here.
DepositResult ResultOf(const lobbix::MoneyPostingResult& posted, const DepositDesk& desk)
{
    // Failed is the starting value, so an end not named in the switch keeps it, together with the
    // posting's message.
    DepositResult result{DepositOutcome::Failed, posted.message, QString(), lobbix::EndOf(posted)};
    switch (posted.end) {
    case lobbix::MoneyEnd::Posted:
        result.outcome = DepositOutcome::Done;
        result.operatorName = desk.operatorName;
        break;
    case lobbix::MoneyEnd::AlreadyPosted: result.outcome = DepositOutcome::AlreadyTaken; break;
    // The cast back relies on the steps refusing only with DepositOutcome values, as RefundDeposit
    // does.
    case lobbix::MoneyEnd::Refused: result.outcome = static_cast<DepositOutcome>(posted.refusal); break;
    default: break;
    }
    return result;
}

} // namespace

namespace {

QString RoomNamed(const QString& room)
{
    // Room 301 gives "房间301"; an empty room gives an empty text instead of a prefix with nothing
    // after it.
    return room.isEmpty() ? QString() : QStringLiteral("房间") + room;
}

} // namespace

PostingThatStands DepositThatStands(double amount, const QString& room)
{
    PostingThatStands stands{QStringLiteral("押金"), QStringLiteral("收取"), amount, QString()};
    stands.whose = RoomNamed(room);
    return stands;
}

PostingThatStands RefundThatStands(double amount, const QString& room)
{
    PostingThatStands stands{QStringLiteral("押金"), QStringLiteral("退还"), amount, QString()};
    stands.whose = RoomNamed(room);
    return stands;
}

// The leading "press" text keeps a take apart from a refund. A field added to DepositEntry that
// changes what is posted belongs here too, or two different takes would look like one press.
PressContent TakeContent(const DepositEntry& entry)
{
    return PressContent()
        .Text("press", QStringLiteral("take"))
        .Text("room", entry.room)
        .Text("name", entry.guestName)
        .Text("id", entry.idNumber)
        .Amount("amount", entry.amount)
        .Text("remark", entry.remark);
}

PressContent RefundContent(int depositId, double amount)
{
    return PressContent().Text("press", QStringLiteral("refund")).Count("deposit", depositId).Amount("amount", amount);
}

DepositResult TakeDeposit(CADODatabase& main, const DepositEntry& entry, const DepositDesk& given)
{
    // The upper bound alone would not stop NaN, as every ordered comparison with it is false;
    // isfinite does. A refusal here comes before the posting starts, so no table is touched.
    if (!std::isfinite(entry.amount) || !money::IsPositive(entry.amount)
        || entry.amount > money::kPaymentField.maximum)
        return {DepositOutcome::InvalidAmount, QString(), QString()};
    // Rounded once, so the deposit row, the payment row and the text of what stands carry the same
    // figure.
    const double amount = money::RoundCents(entry.amount);
    // A copy that can be changed, because the posting gets a pointer to its operatorName. The
    // writing step and ResultOf read the name from this same copy, so it has to live until the
    // posting has returned.
    DepositDesk desk = given;
    lobbix::MoneyPostingSteps steps;
    steps.key = entry.key;
    steps.postedBy = {&desk.operatorName, desk.account};
    steps.stands = DepositThatStands(amount, entry.room);
    steps.writeMain = [&](CADODatabase& db) {
        CADORecordset rs(&db);
        rs.Open(QStringLiteral("SELECT * FROM tbl_cz_yjgl where nyjsy=NULL"));
        rs.AddNew();
        rs.SetField(QStringLiteral("strfjh"), platform::CutGbk(entry.room, kRoomBytes));
        rs.SetField(QStringLiteral("strName"), platform::CutGbk(entry.guestName, kNameBytes));
        rs.SetField(QStringLiteral("strZj"), platform::CutGbk(entry.idNumber, kIdBytes));
        rs.SetField(QStringLiteral("fyjje"), amount);
        rs.SetField(QStringLiteral("Dtsj"), desk.now);
        rs.SetField(QStringLiteral("strbz"), platform::CutGbk(entry.remark, kRemarkBytes));
        rs.SetField(QStringLiteral("nzhindex"), desk.account);
        rs.SetField(QStringLiteral("strdlzh"), platform::CutGbk(desk.operatorName, kLoginBytes));
        // The state that both statements of RefundDeposit look for.
        rs.SetField(QStringLiteral("nZt"), 0);
        rs.Update();
        WritePayment(db, desk, lobbix::PaymentKind::DepositTaken, amount);
    };
    return ResultOf(lobbix::PostMemberMoney(main, nullptr, steps), desk);
}

// The amount paid back comes from the deposit row, not from the caller, so the payment equals what
// was taken. The order is read, conditional update, payment.
DepositResult RefundDeposit(CADODatabase& main, int depositId, const DepositDesk& given, const QString& key,
                            const PostingThatStands& stands)
{
    DepositDesk desk = given;
    double amount = 0.0;
    lobbix::MoneyPostingSteps steps;
    steps.key = key;
    steps.stands = stands;
    steps.postedBy = {&desk.operatorName, desk.account};
    steps.writeMain = [&](CADODatabase& db) {
        {
            CADORecordset rs(&db);
            rs.Open(QStringLiteral("SELECT fyjje FROM tbl_cz_yjgl where nyjsy=? and nZt=0"), {depositId});
            if (rs.IsEOF())
                lobbix::Refuse(DepositOutcome::AlreadyRefunded);
            amount = money::RoundCents(rs.FieldFloat(0));
        }
        CADORecordset rs(&db);
        long changed = 0;
        rs.Execute(QStringLiteral("update tbl_cz_yjgl set nZt=1 where nyjsy=? and nZt=0"), {depositId}, &changed);
        // Another workstation may refund the deposit after the read above; the update then changes
        // no row, and the refusal comes before a payment is written.
        if (changed != 1)
            lobbix::Refuse(DepositOutcome::AlreadyRefunded);
        // Negative, so a deposit of 200 taken and refunded adds up to 0 over its two payment rows.
        WritePayment(db, desk, lobbix::PaymentKind::DepositReturned, -amount);
    };
    return ResultOf(lobbix::PostMemberMoney(main, nullptr, steps), desk);
}

std::vector<QStringList> DepositList(CADODatabase& main, int state, std::vector<int>& ids)
{
    std::vector<QStringList> rows;
    ids.clear();
    // Summed in whole cents, so that many amounts add up without floating-point drift: 100.10 and
    // 50.20 count as 10010 and 5020 and give 15030, which is 150.30.
    qint64 total = 0;
    CADORecordset rs(&main);
    if (rs.Open(QStringLiteral("SELECT * FROM tbl_cz_yjgl where nZt=? order by nyjsy desc"), {state})) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            const double amount = rs.FieldFloat(QStringLiteral("fyjje"));
            total += money::ToCents(amount);
            rows.push_back({rs.FieldString(QStringLiteral("strfjh")), rs.FieldString(QStringLiteral("strName")),
                            rs.FieldString(QStringLiteral("strZj")), money::Format(amount),
                            platform::FormatDateTime(rs.FieldODT(QStringLiteral("Dtsj"))),
                            rs.FieldString(QStringLiteral("strbz")),
                            rs.FieldInt(QStringLiteral("nZt")) != 0 ? QStringLiteral("退还") : QStringLiteral("收取"),
                            rs.FieldString(QStringLiteral("strdlzh"))});
            ids.push_back(rs.FieldInt(QStringLiteral("nyjsy")));
        }
    }
    // Added even when the query finds no deposit or does not open, so the result is never empty.
    // Its id 0 is what makes the dialog refuse to refund this row.
    rows.push_back({QStringLiteral("合计"), QString(), QString(), money::Format(money::FromCents(total)), QString(),
                    QString(), QString(), QString()});
    ids.push_back(0);
    return rows;
}

} // namespace bills
