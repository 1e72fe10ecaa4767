#pragma once
// Other consumption (a typed line that is no consumption item, with an
// optional kitchen job) and consumption copy (every line of one number
// onto another number's bill). Widget-free; each writes in one
// transaction after its checks.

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
};

enum class CopyOutcome {
    Copied,
    SourceUnusable,  // "复制源编号不能使用"
    TargetUnusable,  // "复制目标编号不能使用"
    Failed,
};

struct CopyResult {
    CopyOutcome outcome = CopyOutcome::Failed;
    int copied = 0;
    QString message;
};

namespace consumption {

// Posts one typed line; with a printer, one dispatch row and one new-order
// job. Refuses a quantity not above 0 or a negative price (InvalidAmount).
ConsumptionResult PostOtherLine(CADODatabase& db, const OtherLineInput& input);

// Copies every line of `source`'s open bill that carries `source` onto
// `target`'s open bill, stamped with the context's time and operator.
CopyResult CopyConsumption(CADODatabase& db, const QString& source, const QString& target,
                           const PostingContext& context);

} // namespace consumption
