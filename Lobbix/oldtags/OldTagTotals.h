#pragma once
// The total of a bill of the earlier hand-tag model, without widgets: bath
// fees per started day of each tag's stay, consumption lines with the
// minimum charge of the numbers that have one, the global discount and the
// rounding to whole units (a half rounds down). The earlier checkout shows
// it and checks it again before it settles.

#include <QDateTime>
#include <QString>

#include <vector>

class CADODatabase;

namespace oldtags {

// One tag of a bill (tbl_Guest_KaiDan_bxlist).
struct TagStay {
    int tagId = 0;
    int ticketType = 0;       // nmenpiaoid
    double price = 0;         // fdanjia of the ticket type; 0 when the type is gone
    QDateTime start;          // dtKaiDanTime
    QDateTime stop;           // dtStopTime
    bool left = false;        // nstop
    double memberFactor = 1;  // fhuiyuanzhekou
};

// One consumption line (tbl_Guest_ConsumeList).
struct ConsumeLine {
    QString number;           // strnumbername
    double value = 0;         // LineValue of the line
    double minimumPerUnit = 0;// fzuidixiaofei
    double count = 0;         // fCount
};

// Started days of a stay: the whole days between start and end, plus one
// (a stay shorter than a day counts 1, exactly one day counts 2).
int BathFeeDays(const QDateTime& start, const QDateTime& end);

// The bath fee of a tag up to `now` (or up to its stop when it has left).
double BathFeeOf(const TagStay& stay, const QDateTime& now);

// The lines' total: a number with a minimum charge adds the larger of its
// lines' value and its minimum (the sum of minimum x count over its lines);
// every other line adds its value.
double ConsumptionTotal(const std::vector<ConsumeLine>& lines);

// `total` times the global rate when the discount is on; a rate outside
// 0..1 is no discount and leaves the total as it is.
double ApplyGlobalDiscount(double total, bool on, double rate);

// Whole units: the integer part, plus one when the rest is above one half.
double RoundToWholeUnits(double total);

struct BillTotal {
    double bathFees = 0;   // 浴资
    double total = 0;      // 共计金额: discounted and rounded
};

// The bill's tags and lines read from the database.
std::vector<TagStay> ReadStays(CADODatabase& main, const QString& billId);
std::vector<ConsumeLine> ReadLines(CADODatabase& main, const QString& billId);
// Whether the global discount is on and its rate (the first row of tbl_Global_Discount).
void ReadGlobalDiscount(CADODatabase& main, bool& on, double& rate);

// The whole computation for the bill at `now`.
BillTotal ComputeBillTotal(CADODatabase& main, const QString& billId, const QDateTime& now);

// The next checkout serial of the business day at `now` (shift start
// "HH:MM:SS"), taken with one atomic statement; throws CAdoError when the
// counter cannot be read or written.
int TakeCheckoutSerial(CADODatabase& main, const QDateTime& now, const QString& shiftStart);

} // namespace oldtags
