#pragma once
// Look-ups and statistics over the tables of the earlier hand-tag model
// (tbl_Base_ShouPai, tbl_Guest_KaiDan_Record, tbl_Guest_KaiDan_bxlist,
// tbl_Guest_ConsumeList, tbl_Base_menpiao, tbl_numberset), without widgets.
// They only read. A look-up that finds no row gives an empty text or 0.

#include <QDateTime>
#include <QString>

class CADODatabase;

namespace oldtags {

// The answer of a look-up that found nothing: "没有找到".
QString NotFoundText();

// The tags ("A;B;") in use on the first unsettled bill whose remark contains
// `remark`; NotFoundText() when no unsettled bill matches.
QString TagsByRemark(CADODatabase& main, const QString& remark);

// Where the guest holding the tag in use named `tagName` is: the private
// room holding the tag, else the number of the tag's latest line, else
// "冲凉"; NotFoundText() when no tag of that name is in use.
QString TagLocation(CADODatabase& main, const QString& tagName);
// The same for a tag id (the guests-over-24-hours list).
QString GuessedPlace(CADODatabase& main, int tagId);
// strSpName of the tag; empty when there is none.
QString TagName(CADODatabase& main, int tagId);

// The statistics day of a date: (D at the shift start, one day later],
// whatever D's own time of day. The start is excluded, the end included.
struct StatisticsDay {
    QDateTime after;
    QDateTime upTo;
};
StatisticsDay StatisticsDayOf(const QDate& date, const QString& shiftStart);

// "%s:%d人;" per entrance-ticket type in nmenpiaoid order: the tags
// registered after `after` up to `upTo`.
QString EntranceCounts(CADODatabase& main, const QDateTime& after, const QDateTime& upTo);

// The sums of 消费统计 for one range (after, upTo].
struct ConsumptionSums {
    double bathFees = 0;     // 浴资: the ticket price of every tag registered
    double consumption = 0;  // 消费: the value of every line recorded
    double settled = 0;      // 已收: bills closed as settled
    double onAccount = 0;    // 挂账
    double free = 0;         // 免单
};
ConsumptionSums ConsumptionOf(CADODatabase& main, const QDateTime& after, const QDateTime& upTo);

// Line value of the earlier model: unit price x item factor x count x
// member factor, multiplied in that order in single precision.
double LineValue(double unitPrice, double itemFactor, double count, double memberFactor);

} // namespace oldtags
