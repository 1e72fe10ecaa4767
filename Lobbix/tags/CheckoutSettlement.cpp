#include "CheckoutSettlement.h"

#include <tags/BillItem.h>
#include <tags/CheckoutTotals.h>

#include <devices/Ic4442Card.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <platform/Money.h>

#include <algorithm>

namespace checkout {

namespace {

// Ends the work of a transaction with nothing written.
struct Refusal {
    SettlementOutcome outcome;
};

double Cents(double amount)
{
    return money::RoundCents(amount);
}

// Runs one statement inside the guarded transaction (a failure throws) and
// gives the number of rows it changed.
long Execute(CADODatabase& db, const QString& sql, const QVariantList& params)
{
    CADORecordset rs(&db);
    long affected = 0;
    rs.Execute(sql, params, &affected);
    return affected;
}

// The bill must still be open and hold the lines it was loaded with.
void CheckBillUnchanged(CADODatabase& db, const CheckoutSettlementInput& input)
{
    CADORecordset rs(&db);
    rs.Open(QStringLiteral("select nzdzt from tbl_jz_kdjl where strkdh=?"), {input.billNo});
    if (rs.IsEOF() || rs.FieldInt(0) != 0)
        throw Refusal{SettlementOutcome::NotOpen};
    rs.Open(QStringLiteral("select count(*) as mycount from tbl_jz_bkxfb where strkdh=?"), {input.billNo});
    const int count = rs.IsEOF() ? 0 : rs.FieldInt(0);
    if (count != input.lineCount)
        throw Refusal{SettlementOutcome::NewLines};
}

// The header of the kind; only a bill that is still open is changed, so of
// two workstations settling at once the second finds nothing to change.
void WriteHeader(CADODatabase& db, const CheckoutSettlementInput& input)
{
    long changed = 0;
    if (input.kind == CheckoutSettle) {
        changed = Execute(
            db,
            QStringLiteral("update tbl_jz_kdjl set nzdzt=1,fzk=?,fjzje=?,ffkje=ffkje+?,fxszr=fxszr+?,fxj=fxj+?,"
                           "fdjq=fdjq+?,fhyk=fhyk+?,fyhk=fyhk+?,dtjzsj=?,strdlzh=?,strbz=? where strkdh=? and nzdzt=0"),
            {input.discountRate, Cents(input.toSettle), Cents(input.toSettle - input.paid), Cents(input.allowance),
             Cents(input.cash - input.change), Cents(input.voucher), Cents(input.storedValue),
             Cents(input.creditCard), input.now, input.operatorName, input.remark, input.billNo});
    } else {
        const int state = input.kind == CheckoutOnAccount ? 2 : input.kind == CheckoutFree ? 3 : 4;
        changed = Execute(db,
                          QStringLiteral("update tbl_jz_kdjl set nzdzt=?,fzk=?,fjzje=?,dtjzsj=?,strdlzh=?,strbz=? "
                                         "where strkdh=? and nzdzt=0"),
                          {state, input.discountRate, Cents(input.toSettle), input.now, input.operatorName,
                           input.remark, input.billNo});
    }
    if (changed != 1)
        throw Refusal{SettlementOutcome::NotOpen};
}

void FreeNumbersAndCloseUsage(CADODatabase& db, const CheckoutSettlementInput& input)
{
    Execute(db, QStringLiteral("update tbl_base_bhsz set nbhzt=?,strkdh='' where strkdh=?"),
            {input.needsCleaning ? 3 : 0, input.billNo});
    // Records closed earlier keep their own end time.
    Execute(db, QStringLiteral("update tbl_jz_kdbhsyb set nztbz=1,dtjssj=? where strkdh=? and nztbz=0"),
            {input.now, input.billNo});
}

void WritePaymentRecord(CADODatabase& db, const CheckoutSettlementInput& input)
{
    const double cashKept = Cents(input.cash - input.change);
    CADORecordset rs(&db);
    rs.Open(QStringLiteral("select * from tbl_jz_skjl where nskjlsy=NULL"));
    rs.AddNew();
    rs.SetField(QStringLiteral("nlxbh"), input.venueKind);
    rs.SetField(QStringLiteral("strczlx"), QStringLiteral("前台收银"));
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
    for (const SettlementLine& line : input.lines) {
        const CBillItem& item = *line.item;
        if (item.m_nKind == BillItemTimeCharge) {
            CADORecordset rs(&db);
            rs.Open(QStringLiteral("select * from tbl_jz_bkxfb where nxfjlsy=NULL"));
            rs.AddNew();
            rs.SetField(QStringLiteral("nlxbh"), 0);
            rs.SetField(QStringLiteral("strbhname"), item.m_strNumber);
            rs.SetField(QStringLiteral("strkdh"), input.billNo);
            rs.SetField(QStringLiteral("nbhIndex"), 0);
            rs.SetField(QStringLiteral("nxfxmIndex"), 0);
            rs.SetField(QStringLiteral("strxfxmname"), item.m_strName);
            rs.SetField(QStringLiteral("njsIndex"), 0);
            rs.SetField(QStringLiteral("strjsbh"), QString());
            rs.SetField(QStringLiteral("fjg"), item.m_fPrice);
            rs.SetField(QStringLiteral("fsm"), item.m_fQuantity);
            rs.SetField(QStringLiteral("dtjlsj"), input.now);
            rs.SetField(QStringLiteral("nzs"), free ? 3 : 0);
            rs.SetField(QStringLiteral("nzhindex"), input.account);
            rs.SetField(QStringLiteral("strdlzh"), input.operatorName);
            rs.SetField(QStringLiteral("strbz"), QString());
            rs.SetField(QStringLiteral("nxtlbIndex"), input.venueKind);
            rs.SetField(QStringLiteral("strbmmc"), item.m_strDept);
            rs.SetField(QStringLiteral("nybdz"), item.m_nNoDiscount);
            rs.SetField(QStringLiteral("strxsbh"), QString());
            rs.SetField(QStringLiteral("fxstcje"), 0.0);
            rs.SetField(QStringLiteral("fxfzkl"), line.factor);
            rs.SetField(QStringLiteral("nxfIndex"), 0);
            rs.Update();
        } else if (item.m_nKind == BillItemMinimumGroup || item.m_nKind == BillItemOutsideMinimum) {
            if (free)
                Execute(db, QStringLiteral("update tbl_jz_bkxfb set fxfzkl=?,nzs=3 where nxfjlsy=?"),
                        {line.factor, item.m_nId});
            else
                Execute(db, QStringLiteral("update tbl_jz_bkxfb set fxfzkl=? where nxfjlsy=?"),
                        {line.factor, item.m_nId});
        }
    }
}

struct MemberRow {
    int id = 0;
    QString name;
    double remain = 0.0;
    QString salesPerson;
};

// The member's postings; the balance is taken off only while it covers the
// card payment, so two workstations paying from one card cannot overdraw it.
void WriteMemberPostings(CADODatabase& member, const CheckoutSettlementInput& input, const MemberRow& row)
{
    const double card = Cents(input.storedValue);
    const double points = EarnedPoints(input);
    const long changed = Execute(member,
                                 QStringLiteral("update tbl_Member_Manage set fRemainMoney=fRemainMoney-?,"
                                                "fIntegral=fIntegral+?,fxncz=fxncz-? "
                                                "where strMemberNumber=? and fRemainMoney>=?"),
                                 {card, points, card, input.memberNo, card - 0.005});
    if (changed < 1)
        throw Refusal{SettlementOutcome::InsufficientBalance};

    CADORecordset rs(&member);
    rs.Open(QStringLiteral("select fRemainMoney,fIntegral from tbl_Member_Manage where strMemberNumber=?"),
            {input.memberNo});
    const double remain = rs.IsEOF() ? Cents(row.remain - card) : Cents(rs.FieldFloat(0));
    const double newPoints = rs.IsEOF() ? 0.0 : rs.FieldFloat(1);

    if (card > 0) {
        CADORecordset record(&member);
        record.Open(QStringLiteral("select * from tbl_Member_Consume_Record where nMCR_RecordID=NULL"));
        record.AddNew();
        record.SetField(QStringLiteral("nMemberID"), row.id);
        record.SetField(QStringLiteral("strMemberNumber"), input.memberNo);
        record.SetField(QStringLiteral("strMemberName"), row.name);
        record.SetField(QStringLiteral("strcz"), QStringLiteral("消费"));
        record.SetField(QStringLiteral("fChangeMoney"), card);
        record.SetField(QStringLiteral("fRemainMoney"), remain);
        record.SetField(QStringLiteral("dtConsumeTime"), input.now);
        record.SetField(QStringLiteral("nUserID"), input.account);
        record.SetField(QStringLiteral("strdlzh"), input.operatorName);
        record.SetField(QStringLiteral("strdm"), input.venueName);
        record.Update();
    }

    CADORecordset consumption(&member);
    consumption.Open(QStringLiteral("select * from tbl_member_xfb where nxfjlsy=NULL"));
    consumption.AddNew();
    consumption.SetField(QStringLiteral("nMemberID"), row.id);
    consumption.SetField(QStringLiteral("strMemberNumber"), input.memberNo);
    consumption.SetField(QStringLiteral("strMemberName"), row.name);
    consumption.SetField(QStringLiteral("strdm"), input.venueName);
    consumption.SetField(QStringLiteral("strxsry"), row.salesPerson);
    consumption.SetField(QStringLiteral("Datexf"), input.now);
    consumption.SetField(QStringLiteral("fxfje"), Cents(input.toSettle - input.allowance));
    consumption.Update();

    // The card is rewritten last, so a card that cannot be written leaves
    // every row unwritten.
    if (input.icCard) {
        input.icCard->m_fBalance = static_cast<float>(remain);
        input.icCard->m_fPoints = static_cast<float>(newPoints);
        if (!input.icCard->WriteCard())
            throw Refusal{SettlementOutcome::CardWriteFailed};
    }
}

} // namespace

double EarnedPoints(const CheckoutSettlementInput& input)
{
    return Cents(std::max(0.0, input.cash - input.change) + input.creditCard + input.storedValue);
}

SettlementResult SettleBill(CADODatabase& main, CADODatabase* member, const CheckoutSettlementInput& input)
{
    const bool settle = input.kind == CheckoutSettle;
    const bool withMember = settle && !input.memberNo.isEmpty();

    // Checks that need no transaction: the balance of the bill and the member.
    MemberRow memberRow;
    if (settle && Cents(input.change) < 0)
        return {SettlementOutcome::Unbalanced, QString()};
    if (withMember) {
        if (!member)
            return {SettlementOutcome::MemberMissing, QString()};
        CADORecordset rs(member);
        if (!rs.Open(QStringLiteral("select * from tbl_Member_Manage where strMemberNumber=?"), {input.memberNo})
            || rs.IsEOF())
            return {SettlementOutcome::MemberMissing, QString()};
        memberRow.id = rs.FieldInt(QStringLiteral("nMemberID"));
        memberRow.name = rs.FieldString(QStringLiteral("strMemberName"));
        memberRow.remain = rs.FieldFloat(QStringLiteral("fRemainMoney"));
        if (Cents(input.storedValue) > Cents(memberRow.remain))
            return {SettlementOutcome::InsufficientBalance, QString()};
        memberRow.salesPerson = rs.FieldString(QStringLiteral("strxsry"));
        if (input.icCard) {
            // The read's own result is not consulted: the comparisons decide.
            input.icCard->ReadCard();
            if (input.icCard->m_nCardCode != input.memberCardCode || input.icCard->m_strCardNo != input.memberNo)
                return {SettlementOutcome::IllegalCard, QString()};
        }
    }

    try {
        // The member's rows commit inside the bill's work, right before the
        // bill commits; a retry could post them twice, so there is none then.
        main.RunInTransaction(
            [&] {
                CheckoutSettlementInput posting = input;
                // Read here, so a name that cannot be read stops the posting.
                if (posting.operatorName.isEmpty()) {
                    CADORecordset rs(&main);
                    rs.Open(QStringLiteral("select strdlzh from tbl_system_zhm where nzhindex=?"), {input.account});
                    if (!rs.IsEOF())
                        posting.operatorName = rs.FieldString(0);
                }
                CheckBillUnchanged(main, posting);
                WriteHeader(main, posting);
                FreeNumbersAndCloseUsage(main, posting);
                if (settle)
                    WritePaymentRecord(main, posting);
                if (posting.kind != CheckoutVoid)
                    PostLines(main, posting);
                if (withMember)
                    member->RunInTransaction([&] { WriteMemberPostings(*member, posting, memberRow); });
            },
            withMember ? 1 : 5);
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
                                        QStringLiteral("update tbl_jz_kdbhsyb set nztbz=1,dtjssj=? where strbhname=? "
                                                       "and nxtlbIndex=? and strkdh=? and nztbz=0"),
                                        {now, number, venueKind, billNo});
            if (closed < 1)
                throw Refusal{SettlementOutcome::NotOpen};
            // Only while the number still belongs to this bill.
            Execute(main,
                    QStringLiteral("update tbl_base_bhsz set nbhzt=?,strkdh='' where strbhname=? and nxtlbIndex=? "
                                   "and strkdh=?"),
                    {needsCleaning ? 3 : 0, number, venueKind, billNo});
        });
    } catch (const Refusal& refusal) {
        return {refusal.outcome, QString()};
    } catch (const CAdoError& error) {
        return {SettlementOutcome::Failed, error.Description()};
    }
    return {SettlementOutcome::Settled, QString()};
}

} // namespace checkout
