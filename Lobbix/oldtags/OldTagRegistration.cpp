/*
 * Puts hand tags on a bill and changes the BOSS mark or bath-fee type of a tag already there. Each
 * operation packs its database checks and updates into a writeMain function and passes it to
 * PostMemberMoney together with the press's key. A failed check calls Refuse with one of the
 * operation's own outcome values, which comes back in posted.refusal and is cast to the same enum,
 * so the two types must stay matched. The content functions describe the same input for the key; a
 * new field that changes what is written belongs there too.
 */
#include "OldTagRegistration.h"

#include <common/Codes.h>
#include <money/MemberMoney.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>

#include <platform/Gbk.h>

#include <functional>

namespace oldtags {

namespace {

using lobbix::TagState;
using lobbix::Value;

constexpr int kRemarkBytes = 1000; // strBeiZhu

// Returns the number of rows the statement touched, by which callers tell whether a guarded update
// found its row.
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

// Runs `write` as one posting of the main database alone under `key`
// while the tag is still in on the bill.
TagChangeOutcome RunChange(CADODatabase& main, const QString& billId, int tagId, QString* message,
                           const QString& key, PressEnd* press, const std::function<void()>& write)
{
    lobbix::MoneyPostingSteps steps;
    steps.key = key;
    // The check runs inside the posting, next to the write, so it sees the bill as it stands when
    // the change is made. The code counts on Refuse not returning; otherwise write() would run for
    // a tag that has left.
    steps.writeMain = [&](CADODatabase&) {
        if (billId.isEmpty() || !TagIn(main, billId, tagId))
            lobbix::Refuse(TagChangeOutcome::Left);
        write();
    };
    const lobbix::MoneyPostingResult posted = lobbix::PostMemberMoney(main, nullptr, steps);
    if (press)
        *press = lobbix::EndOf(posted);
    switch (posted.end) {
    // A key that was posted before means the change already stands, so a repeated press reports
    // Changed too.
    case lobbix::MoneyEnd::Posted:
    case lobbix::MoneyEnd::AlreadyPosted: return TagChangeOutcome::Changed;
    case lobbix::MoneyEnd::Refused: return static_cast<TagChangeOutcome>(posted.refusal);
    default: break;
    }
    // Filled on failure; after Changed or Left the caller's text is untouched.
    if (message)
        *message = posted.message;
    return TagChangeOutcome::Failed;
}

} // namespace

// The time and the account are left out, so repeating the press a moment later still gives the
// same content. Saved rows are included, although SaveRegistration inserts just those with rowKey
// 0.
PressContent RegistrationContent(const RegistrationInput& input)
{
    PressContent content;
    content.Text("press", QStringLiteral("register"))
        .Text("bill", input.billId)
        .Text("newBill", input.newBillId)
        .Text("remark", input.remark);
    for (const RegistrationRow& row : input.rows)
        content.Count("row", row.rowKey).Count("tag", row.tagId).Count("type", row.bathFeeType).Count("boss", row.boss);
    return content;
}

PressContent BossContent(const QString& billId, int tagId)
{
    return PressContent().Text("press", QStringLiteral("boss")).Text("bill", billId).Count("tag", tagId);
}

PressContent BathFeeContent(const QString& billId, int tagId, int bathFeeType)
{
    return PressContent()
        .Text("press", QStringLiteral("bathfee"))
        .Text("bill", billId)
        .Count("tag", tagId)
        .Count("type", bathFeeType);
}

RegistrationResult SaveRegistration(CADODatabase& main, const RegistrationInput& input)
{
    if (input.rows.empty())
        return {RegistrationOutcome::Empty, QString(), QString()};
    // Catches two BOSS marks within the list, saved rows included, before the database is touched.
    // Marks that are on the bill but not in the list are caught by the count after the inserts.
    int bosses = 0;
    for (const RegistrationRow& row : input.rows)
        bosses += row.boss ? 1 : 0;
    if (bosses > 1)
        return {RegistrationOutcome::TwoBosses, QString(), QString()};

    const bool newBill = input.billId.isEmpty();
    const QString billId = newBill ? input.newBillId : input.billId;
    // The limit is in GBK bytes, where a Chinese character takes two, so 500 of them fit.
    const QString remark = platform::CutGbk(input.remark, kRemarkBytes);
    lobbix::MoneyPostingSteps steps;
    steps.key = input.key;
    steps.writeMain = [&](CADODatabase&) {
        if (newBill) {
            // Opening and stop time both start as now; it is bjiezhang=0 that marks the bill as
            // open.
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
            // The remark update doubles as the check that the bill is still open: it matches no
            // row once bjiezhang is no longer 0.
            lobbix::Refuse(RegistrationOutcome::BillClosed);
        }
        // A tag listed twice among the new rows is refused: the first update puts it in use, so
        // the second finds no free row.
        for (const RegistrationRow& row : input.rows) {
            // The tags of saved rows are already in use, so taking them again would end in
            // TagTaken. A changed mark or type on such a row is not written here; SetBossTag and
            // SetTagBathFee do that.
            if (row.rowKey != 0)
                continue;
            // Only a tag that is still free is taken.
            if (Execute(main,
                        QStringLiteral("update tbl_Base_ShouPai set nSpstate=?,strSpkaidanhao=? where ishoupaiid=? "
                                       "and nSpstate=?"),
                        {Value(TagState::InUse), billId, row.tagId, Value(TagState::Free)})
                < 1)
                lobbix::Refuse(RegistrationOutcome::TagTaken);
            // nstop=0 is what TagIn looks for, and while it holds BathFeeOf counts up to the
            // current time and ignores dtStopTime. A member factor of 1.00 leaves the price
            // unreduced.
            Execute(main,
                    QStringLiteral("insert into tbl_Guest_KaiDan_bxlist (ishoupaiid,strKaiDanID,nmenpiaoid,"
                                   "dtKaiDanTime,dtStopTime,nbossbz,nstop,fhuiyuanzhekou) values (?,?,?,?,?,?,0,1.00)"),
                    {row.tagId, billId, row.bathFeeType, input.now, input.now, row.boss ? 1 : 0});
        }
        // Counted after the inserts so that old and new marks are seen together. If another desk
        // has marked tag A meanwhile and this list adds tag B as BOSS, the count is 2 and the
        // posting is refused.
        if (CountOf(main,
                    QStringLiteral("select count(*) from tbl_Guest_KaiDan_bxlist where strKaiDanID=? and nbossbz=1"),
                    {billId})
            > 1)
            lobbix::Refuse(RegistrationOutcome::TwoBosses);
    };
    const lobbix::MoneyPostingResult posted = lobbix::PostMemberMoney(main, nullptr, steps);
    // Starts as Failed, so an end not handled below stays a failure with its message and an empty
    // billId.
    RegistrationResult result{RegistrationOutcome::Failed, QString(), posted.message, lobbix::EndOf(posted)};
    switch (posted.end) {
    // Saved by an earlier press of the key: `message` tells what stands.
    case lobbix::MoneyEnd::AlreadyPosted:
    case lobbix::MoneyEnd::Posted:
        result.outcome = RegistrationOutcome::Saved;
        result.billId = billId;
        break;
    case lobbix::MoneyEnd::Refused: result.outcome = static_cast<RegistrationOutcome>(posted.refusal); break;
    default: break;
    }
    return result;
}

TagChangeOutcome SetBossTag(CADODatabase& main, const QString& billId, int tagId, QString* message,
                            const QString& key, PressEnd* press)
{
    return RunChange(main, billId, tagId, message, key, press, [&] {
        // Clearing comes first; in the other order it would also wipe the mark just set.
        Execute(main, QStringLiteral("update tbl_Guest_KaiDan_bxlist set nbossbz=0 where strKaiDanID=?"), {billId});
        Execute(main, QStringLiteral("update tbl_Guest_KaiDan_bxlist set nbossbz=1 where strKaiDanID=? and ishoupaiid=?"),
                {billId, tagId});
    });
}

TagChangeOutcome SetTagBathFee(CADODatabase& main, const QString& billId, int tagId, int bathFeeType, QString* message,
                               const QString& key, PressEnd* press)
{
    return RunChange(main, billId, tagId, message, key, press, [&] {
        // Stores the type and no price. ReadStays looks the price up by nmenpiaoid, so the whole
        // stay, days already begun included, is then charged at the new type's price.
        Execute(main,
                QStringLiteral("update tbl_Guest_KaiDan_bxlist set nmenpiaoid=? where strKaiDanID=? and ishoupaiid=?"),
                {bathFeeType, billId, tagId});
    });
}

} // namespace oldtags
