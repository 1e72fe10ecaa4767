#include "CheckoutDeposit.h"

#include <tags/CheckoutMember.h>
#include <tags/CheckoutSettlement.h>

#include <common/BillLock.h>
#include <common/Codes.h>
#include <devices/Ic4442Card.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Varnik/TwoDatabasePosting.h>
#include <common/MemberMoneyPosting.h>

#include <platform/AmountParser.h>
#include <platform/DateTime.h>
#include <platform/Gbk.h>
#include <platform/Money.h>

#include <QUuid>

#include <cmath>

namespace {


struct Refusal {
    DepositOutcome outcome;
};

double Cents(double amount)
{
    return money::RoundCents(amount);
}

using tablor::Execute;

bool ValidPayment(double amount)
{
    return std::isfinite(amount) && amount >= money::kPaymentField.minimum && amount <= money::kPaymentField.maximum;
}

DepositResult Outcome(DepositOutcome outcome, const QString& message = QString())
{
    DepositResult result;
    result.outcome = outcome;
    result.message = message;
    return result;
}

// The bill's side: its header (only while it is open) and the payment record.
void WriteBill(CADODatabase& main, const DepositInput& input)
{
    if (!lobbix::LockOpenBill(main, input.billNo))
        throw Refusal{DepositOutcome::NotOpen};
    const long changed = Execute(
        main,
        QStringLiteral("update tbl_jz_kdjl set ndycs=coalesce(ndycs,0)+1,ffkje=coalesce(ffkje,0)+?,fxj=coalesce(fxj,0)+?,"
                       "fdjq=coalesce(fdjq,0)+?,fhyk=coalesce(fhyk,0)+?,fyhk=coalesce(fyhk,0)+?,dtjzsj=?,strdlzh=?,"
                       "strbz=? where strkdh=? and nzdzt=?"),
        {Cents(DepositSum(input)), Cents(input.cash), Cents(input.voucher), Cents(input.storedValue),
         Cents(input.creditCard), input.now, input.operatorName, platform::CutGbk(input.remark, kCheckoutRemarkBytes),
         input.billNo, lobbix::Value(lobbix::BillState::Open)});
    if (changed != 1)
        throw Refusal{DepositOutcome::NotOpen};
    CADORecordset rs(&main);
    rs.Open(QStringLiteral("select * from tbl_jz_skjl where nskjlsy=NULL"));
    rs.AddNew();
    rs.SetField(QStringLiteral("nlxbh"), input.venueKind);
    rs.SetField(QStringLiteral("strczlx"), QString::fromUtf16(lobbix::PaymentKind::FrontDesk));
    rs.SetField(QStringLiteral("ffkje"), Cents(DepositSum(input)));
    rs.SetField(QStringLiteral("fxj"), Cents(input.cash));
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

bool BillOpen(CADODatabase& main, const QString& billNo)
{
    CADORecordset rs(&main);
    return rs.Open(QStringLiteral("select nzdzt from tbl_jz_kdjl where strkdh=?"), {billNo}) && !rs.IsEOF()
           && rs.FieldInt(0) == lobbix::Value(lobbix::BillState::Open);
}

DepositResult FromException(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const Refusal& refusal) {
        return Outcome(refusal.outcome);
    } catch (const CAdoError& error) {
        return Outcome(DepositOutcome::Failed, error.Description());
    } catch (const std::exception& error) {
        return Outcome(DepositOutcome::Failed, QString::fromLocal8Bit(error.what()));
    }
}

DepositResult TakeWithMember(CADODatabase& main, CADODatabase& member, const DepositInput& input,
                             const CheckoutMember& row)
{
    const double card = Cents(input.storedValue);
    const double earned = Cents(input.cash + input.creditCard + input.storedValue);
    double remainAfter = Cents(row.remain - card);
    double pointsAfter = row.points + earned;

    TwoDatabasePostingSteps steps;
    steps.key = input.key;
    steps.movement = {input.memberNo, -card, earned, -card};
    steps.writeMemberRows = [&](CADODatabase& db, PostingRows& rows) {
        CADORecordset after(&db);
        after.Open(QStringLiteral("select fRemainMoney,fIntegral from tbl_Member_Manage where strMemberNumber=?"),
                   {input.memberNo});
        if (!after.IsEOF()) {
            remainAfter = Cents(after.FieldFloat(0));
            pointsAfter = after.FieldFloat(1);
        }
        if (card <= 0)
            return;
        CADORecordset record(&db);
        record.Open(QStringLiteral("select * from tbl_Member_Consume_Record where nMCR_RecordID=NULL"));
        record.AddNew();
        record.SetField(QStringLiteral("nMemberID"), row.id);
        record.SetField(QStringLiteral("strMemberNumber"), input.memberNo);
        record.SetField(QStringLiteral("strMemberName"), row.name);
        record.SetField(QStringLiteral("strcz"), QStringLiteral("消费"));
        record.SetField(QStringLiteral("fChangeMoney"), card);
        record.SetField(QStringLiteral("fRemainMoney"), remainAfter);
        record.SetField(QStringLiteral("dtConsumeTime"), input.now);
        record.SetField(QStringLiteral("nUserID"), input.account);
        record.SetField(QStringLiteral("strdlzh"), input.operatorName);
        record.SetField(QStringLiteral("strdm"), input.venueName);
        record.Update();
        rows.Add(QStringLiteral("tbl_Member_Consume_Record"), QStringLiteral("nMCR_RecordID"),
                 record.FieldInt(QStringLiteral("nMCR_RecordID")));
    };
    if (input.icCard) {
        steps.afterMemberCommit = [&] {
            input.icCard->m_fBalance = static_cast<float>(remainAfter);
            input.icCard->m_fPoints = static_cast<float>(pointsAfter);
            if (!input.icCard->WriteCard())
                throw Refusal{DepositOutcome::CardWriteFailed};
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
    case PostingOutcome::Posted:
    case PostingOutcome::AlreadyPosted: return Outcome(DepositOutcome::Taken);
    case PostingOutcome::TakenOver: return Outcome(DepositOutcome::TakenOver);
    case PostingOutcome::MemberMissing: return Outcome(DepositOutcome::MemberMissing);
    case PostingOutcome::InsufficientBalance: return Outcome(DepositOutcome::InsufficientBalance);
    case PostingOutcome::UndoShortfall:
    case PostingOutcome::Failed: break;
    }
    DepositResult failed = FromException(lobbix::FailureOf(posted));
    failed.pending = posted.leftPending;
    return failed;
}

} // namespace

double DepositSum(const DepositInput& input)
{
    return money::FromCents(money::ToCents(input.cash) + money::ToCents(input.voucher)
                            + money::ToCents(input.storedValue) + money::ToCents(input.creditCard));
}

namespace checkout {

QString NewDepositKey()
{
    return QStringLiteral("deposit:") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

DepositResult TakeDeposit(CADODatabase& main, CADODatabase* member, const DepositInput& input)
{
    for (double amount : {input.cash, input.voucher, input.storedValue, input.creditCard})
        if (!ValidPayment(amount))
            return Outcome(DepositOutcome::InvalidAmount);
    CheckoutMember row;
    const bool withMember = !input.memberNo.isEmpty();
    if (withMember) {
        if (!member || !member->IsOpen() || !ReadMember(*member, input.memberNo, row))
            return Outcome(DepositOutcome::MemberMissing);
        if (money::CompareCents(input.storedValue, row.remain) > 0)
            return Outcome(DepositOutcome::InsufficientBalance);
    } else if (money::IsPositive(input.storedValue)) {
        // Stored value needs a member to come from.
        return Outcome(DepositOutcome::MemberMissing);
    }
    if (!BillOpen(main, input.billNo))
        return Outcome(DepositOutcome::NotOpen);
    if (withMember && input.icCard) {
        if (!input.icCard->ReadCard())
            return Outcome(DepositOutcome::CardReadFailed);
        if (input.icCard->m_nCardCode != input.memberCardCode || input.icCard->m_strCardNo != input.memberNo)
            return Outcome(DepositOutcome::IllegalCard);
    }

    DepositResult result;
    if (withMember) {
        result = TakeWithMember(main, *member, input, row);
    } else {
        try {
            main.RunInTransaction([&] { WriteBill(main, input); });
            result = Outcome(DepositOutcome::Taken);
        } catch (...) {
            result = FromException(std::current_exception());
        }
    }
    result.memberName = row.name;
    result.memberPoints = row.points;
    result.memberRemain = row.remain;
    return result;
}

QStringList DepositReceiptLines(const DepositReceipt& receipt)
{
    const QString rule(31, QLatin1Char('-'));
    QStringList lines{QStringLiteral("前台押金收取凭证"), QStringLiteral("账单号:") + receipt.billNo,
                      QStringLiteral("台号:") + receipt.numbers, rule,
                      QStringLiteral("合计:") + money::Format(money::FromCents(
                          money::ToCents(receipt.cash) + money::ToCents(receipt.voucher)
                          + money::ToCents(receipt.storedValue) + money::ToCents(receipt.creditCard)))};
    const std::pair<const char*, double> parts[] = {{"现金:", receipt.cash},
                                                    {"代金券:", receipt.voucher},
                                                    {"会员卡:", receipt.storedValue},
                                                    {"银行卡:", receipt.creditCard}};
    for (const auto& [caption, amount] : parts)
        if (!money::IsZero(amount))
            lines << QString::fromUtf8(caption) + money::Format(amount);
    if (receipt.hasMember) {
        lines << rule << QStringLiteral("持卡人:") + receipt.memberName
              << QStringLiteral("积分:%1   储值金额:%2")
                     .arg(money::Format(receipt.memberPoints), money::Format(receipt.memberRemain));
    }
    lines << rule << QStringLiteral("请当面核对金额") << QStringLiteral("客人签署 GUEST'S SIGNATURE：") << rule
          << QStringLiteral("收银员：") + receipt.cashier << QStringLiteral("打印次数：%1").arg(receipt.printNumber);
    if (!receipt.remark.isEmpty())
        lines << receipt.remark;
    lines << QStringLiteral("开单时间:") + receipt.openTime
          << QStringLiteral("打印时间:") + platform::FormatDateTime(receipt.printTime);
    return lines;
}

} // namespace checkout
