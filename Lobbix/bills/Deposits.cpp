#include "Deposits.h"

#include <common/Codes.h>
#include <common/ColumnSizes.h>
#include <common/NameLookups.h>
#include <money/MemberMoney.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>

#include <platform/AmountParser.h>
#include <platform/DateTime.h>
#include <platform/Gbk.h>
#include <platform/Money.h>

#include <QUuid>

#include <cmath>
#include <functional>

namespace bills {

namespace {

constexpr int kRoomBytes = columnsize::kDepositRoom;
constexpr int kNameBytes = columnsize::kDepositName;
constexpr int kIdBytes = columnsize::kDepositId;
constexpr int kRemarkBytes = columnsize::kDepositRemark;
constexpr int kLoginBytes = columnsize::kLoginName;

struct Refusal {
    DepositOutcome outcome;
};

void WritePayment(CADODatabase& db, const DepositDesk& desk, const char16_t* kind, double amount)
{
    CADORecordset rs(&db);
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

// Runs `work` in one transaction for the desk with its operator's name,
// read there first.
DepositResult Run(CADODatabase& main, const DepositDesk& given, const std::function<void(const DepositDesk&)>& work)
{
    DepositDesk desk = given;
    try {
        main.RunInTransaction([&] {
            desk.operatorName = lobbix::OperatorNameOf(main, desk.account, given.operatorName);
            work(desk);
        });
    } catch (const Refusal& refusal) {
        return {refusal.outcome, QString(), QString()};
    } catch (const CAdoError& error) {
        return {DepositOutcome::Failed, error.Description(), QString()};
    }
    return {DepositOutcome::Done, QString(), desk.operatorName};
}

} // namespace

QString NewDepositKey()
{
    return QStringLiteral("deskdeposit:") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

lobbix::PostingThatStands DepositThatStands(double amount)
{
    return {QStringLiteral("押金"), QStringLiteral("收取"), amount, QString()};
}

DepositResult TakeDeposit(CADODatabase& main, const DepositEntry& entry, const DepositDesk& given)
{
    if (!std::isfinite(entry.amount) || !money::IsPositive(entry.amount)
        || entry.amount > money::kPaymentField.maximum)
        return {DepositOutcome::InvalidAmount, QString(), QString()};
    const double amount = money::RoundCents(entry.amount);
    DepositDesk desk = given;
    lobbix::MoneyPostingSteps steps;
    steps.key = entry.key.isEmpty() ? NewDepositKey() : entry.key;
    steps.postedBy = {&desk.operatorName, desk.account};
    steps.stands = DepositThatStands(amount);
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
        rs.SetField(QStringLiteral("nZt"), 0);
        rs.Update();
        WritePayment(db, desk, lobbix::PaymentKind::DepositTaken, amount);
    };
    const lobbix::MoneyPostingResult posted = lobbix::PostMemberMoney(main, nullptr, steps);
    switch (posted.end) {
    case lobbix::MoneyEnd::Posted: return {DepositOutcome::Done, QString(), desk.operatorName};
    case lobbix::MoneyEnd::AlreadyPosted: return {DepositOutcome::AlreadyTaken, posted.message, QString()};
    default: return {DepositOutcome::Failed, posted.message, QString()};
    }
}

DepositResult RefundDeposit(CADODatabase& main, int depositId, const DepositDesk& given)
{
    return Run(main, given, [&](const DepositDesk& desk) {
        double amount = 0.0;
        {
            CADORecordset rs(&main);
            rs.Open(QStringLiteral("SELECT fyjje FROM tbl_cz_yjgl where nyjsy=? and nZt=0"), {depositId});
            if (rs.IsEOF())
                throw Refusal{DepositOutcome::AlreadyRefunded};
            amount = money::RoundCents(rs.FieldFloat(0));
        }
        CADORecordset rs(&main);
        long changed = 0;
        rs.Execute(QStringLiteral("update tbl_cz_yjgl set nZt=1 where nyjsy=? and nZt=0"), {depositId}, &changed);
        if (changed != 1)
            throw Refusal{DepositOutcome::AlreadyRefunded};
        WritePayment(main, desk, lobbix::PaymentKind::DepositReturned, -amount);
    });
}

std::vector<QStringList> DepositList(CADODatabase& main, int state, std::vector<int>& ids)
{
    std::vector<QStringList> rows;
    ids.clear();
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
    rows.push_back({QStringLiteral("合计"), QString(), QString(), money::Format(money::FromCents(total)), QString(),
                    QString(), QString(), QString()});
    ids.push_back(0);
    return rows;
}

} // namespace bills
