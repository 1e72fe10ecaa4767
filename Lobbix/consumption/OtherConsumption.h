#pragma once
// Other consumption (a typed line that is no consumption item, with an
// optional kitchen job) and consumption copy (every line of one number
// onto another number's bill). Widget-free; each is a posting of the main
// database alone (lobbix::PostMemberMoney) that writes in one transaction
// after its checks, the key its press gives recorded with its rows.

#include <consumption/ConsumptionPosting.h>

#include <QString>

class CADODatabase;

struct OtherLineInput {
    QString number;
    QString name;
    double price = 0.0;
    double quantity = 1.0;
    int kind = 0;            // nzs: 0 购买, 1 赠送
    int noDiscount = 0;      // nybdz: 1 永不打折
    int typeId = 0;          // nxfIndex
    QString department;      // strbmmc
    int noMinimum = 0;       // nbjrzdxf
    int printer = 0;         // ndyjbh; 0 or less: no job
    QString remark;          // strbz of the job
    PostingContext context;
    QString key;             // the press's key (PressSeries); empty: none kept
    PostingThatStands stands;
};

enum class CopyOutcome {
    Copied,
    SourceUnusable,  // "复制源编号不能使用"
    TargetUnusable,  // "复制目标编号不能使用"
    AlreadyPosted,   // an earlier press of the same copy stands (`message` tells it): nothing copied now
    Failed,
};

struct CopyResult {
    CopyOutcome outcome = CopyOutcome::Failed;
    int copied = 0;
    QString message;
    PressEnd press = {}; // how the press ended, for its press series
};

namespace consumption {

// Posts one typed line; with a printer, one dispatch row and one new-order
// job. Refuses a quantity not above 0 or a negative price (InvalidAmount).
ConsumptionResult PostOtherLine(CADODatabase& db, const OtherLineInput& input);
// What the line posts, for its press's key, and what stands once it is
// posted ("<name>25.00元已经记账，…"; a gift comes to nothing).
PressContent OtherLineContent(const OtherLineInput& input);
PostingThatStands OtherLineThatStands(const OtherLineInput& input);

// Copies every line of `source`'s open bill that carries `source` onto
// `target`'s open bill, stamped with the context's time and operator,
// under `key` (none kept when empty).
CopyResult CopyConsumption(CADODatabase& db, const QString& source, const QString& target,
                           const PostingContext& context, const QString& key = QString(),
                           const PostingThatStands& stands = {});
PressContent CopyContent(const QString& source, const QString& target);
PostingThatStands CopyThatStands(const QString& source, const QString& target);

} // namespace consumption
