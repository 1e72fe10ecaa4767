#include "OldTagRegistration.h"

#include <common/Codes.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>

#include <platform/Gbk.h>

#include <functional>

namespace oldtags {

namespace {

using lobbix::TagState;
using lobbix::Value;

constexpr int kRemarkBytes = 1000; // strBeiZhu

struct Refusal {
    RegistrationOutcome outcome;
};

long Execute(CADODatabase& db, const QString& sql, const QVariantList& params)
{
    CADORecordset rs(&db);
    long affected = 0;
    rs.Execute(sql, params, &affected);
    return affected;
}

int CountOf(CADODatabase& db, const QString& sql, const QVariantList& params)
{
    CADORecordset rs(&db);
    rs.Open(sql, params);
    return rs.IsEOF() ? 0 : rs.FieldInt(0);
}

// True while the tag is still in on the bill.
bool TagIn(CADODatabase& db, const QString& billId, int tagId)
{
    return CountOf(db,
                   QStringLiteral("select count(*) from tbl_Guest_KaiDan_bxlist where ishoupaiid=? and strKaiDanID=? "
                                  "and nstop=0"),
                   {tagId, billId})
           > 0;
}

TagChangeOutcome RunChange(CADODatabase& main, const QString& billId, int tagId, QString* message,
                           const std::function<void()>& write)
{
    bool left = false;
    try {
        main.RunInTransaction([&] {
            left = billId.isEmpty() || !TagIn(main, billId, tagId);
            if (!left)
                write();
        });
    } catch (const CAdoError& error) {
        if (message)
            *message = error.Description();
        return TagChangeOutcome::Failed;
    }
    return left ? TagChangeOutcome::Left : TagChangeOutcome::Changed;
}

} // namespace

RegistrationResult SaveRegistration(CADODatabase& main, const RegistrationInput& input)
{
    if (input.rows.empty())
        return {RegistrationOutcome::Empty, QString(), QString()};
    int bosses = 0;
    for (const RegistrationRow& row : input.rows)
        bosses += row.boss ? 1 : 0;
    if (bosses > 1)
        return {RegistrationOutcome::TwoBosses, QString(), QString()};

    const bool newBill = input.billId.isEmpty();
    const QString billId = newBill ? input.newBillId : input.billId;
    const QString remark = platform::CutGbk(input.remark, kRemarkBytes);
    try {
        main.RunInTransaction([&] {
            if (newBill) {
                Execute(main,
                        QStringLiteral("insert into tbl_Guest_KaiDan_Record (strKaiDanID,strBeiZhu,dtKaiDanTime,"
                                       "dtStopTime,nRecordUserID,nJieZhangState,fjiesuanjine,fxiaofeijine,fXJ,fDJQ,"
                                       "fXYK,strsjdh,fhyk,strhuiyuankakao,nshoukuanUserID,bjiezhang,fmenpiao) "
                                       "values (?,?,?,?,?,0,0.0,0.0,0.0,0.0,0.0,'',0.0,'',0,0,0.0)"),
                        {billId, remark, input.now, input.now, input.account});
            } else if (Execute(main,
                               QStringLiteral("update tbl_Guest_KaiDan_Record set strBeiZhu=? where strKaiDanID=? "
                                              "and bjiezhang=0"),
                               {remark, billId})
                       < 1) {
                throw Refusal{RegistrationOutcome::BillClosed};
            }
            for (const RegistrationRow& row : input.rows) {
                if (row.rowKey != 0)
                    continue;
                // Only a tag that is still free is taken.
                if (Execute(main,
                            QStringLiteral("update tbl_Base_ShouPai set nSpstate=?,strSpkaidanhao=? where ishoupaiid=? "
                                           "and nSpstate=?"),
                            {Value(TagState::InUse), billId, row.tagId, Value(TagState::Free)})
                    < 1)
                    throw Refusal{RegistrationOutcome::TagTaken};
                Execute(main,
                        QStringLiteral("insert into tbl_Guest_KaiDan_bxlist (ishoupaiid,strKaiDanID,nmenpiaoid,"
                                       "dtKaiDanTime,dtStopTime,nbossbz,nstop,fhuiyuanzhekou) values (?,?,?,?,?,?,0,1.00)"),
                        {row.tagId, billId, row.bathFeeType, input.now, input.now, row.boss ? 1 : 0});
            }
            if (CountOf(main,
                        QStringLiteral("select count(*) from tbl_Guest_KaiDan_bxlist where strKaiDanID=? and nbossbz=1"),
                        {billId})
                > 1)
                throw Refusal{RegistrationOutcome::TwoBosses};
        });
    } catch (const Refusal& refusal) {
        return {refusal.outcome, QString(), QString()};
    } catch (const CAdoError& error) {
        return {RegistrationOutcome::Failed, QString(), error.Description()};
    }
    return {RegistrationOutcome::Saved, billId, QString()};
}

TagChangeOutcome SetBossTag(CADODatabase& main, const QString& billId, int tagId, QString* message)
{
    return RunChange(main, billId, tagId, message, [&] {
        Execute(main, QStringLiteral("update tbl_Guest_KaiDan_bxlist set nbossbz=0 where strKaiDanID=?"), {billId});
        Execute(main, QStringLiteral("update tbl_Guest_KaiDan_bxlist set nbossbz=1 where strKaiDanID=? and ishoupaiid=?"),
                {billId, tagId});
    });
}

TagChangeOutcome SetTagBathFee(CADODatabase& main, const QString& billId, int tagId, int bathFeeType, QString* message)
{
    return RunChange(main, billId, tagId, message, [&] {
        Execute(main,
                QStringLiteral("update tbl_Guest_KaiDan_bxlist set nmenpiaoid=? where strKaiDanID=? and ishoupaiid=?"),
                {bathFeeType, billId, tagId});
    });
}

} // namespace oldtags
