#pragma once
// The page forms of the settled-bill screens that are no room-checkout
// form: the room daily report ("%s[日报表]") and the deposit form
// ("%s[押金单]"). Widget-free: a dialog copies what the pages show into the
// data record when the print command runs, and the frame's draw routine
// paints each page from that copy.
//
// The daily report plans its pages from the page it is given: a page holds
// at most 27 rows and never more than fit above its footer, and each page
// starts at the first row the pages before it did not print; when the
// pages announced to the frame cannot hold every row, the last one asks
// the frame for another.

#include <QString>
#include <QStringList>

#include <vector>

class QPainter;
struct CPrintInfo;

namespace bills {

// Rows a daily report page holds at most.
inline constexpr int kDailyReportRowsPerPage = 27;

// Pages announced for `rows` rows: one for up to 27, one more per 27 after.
int DailyReportPageCount(int rows);

struct DailyReportPrintData {
    QString venueName;
    QString period;   // "时间段:%s至%s"
    std::vector<QStringList> rows; // the fourteen list texts of every row
    QString printTime;
    QString operatorName;
};

// Rows a page of `info`'s size holds (at most 27).
int DailyReportRowsPerPage(QPainter& painter, const CPrintInfo& info);

void DrawDailyReportPage(QPainter& painter, CPrintInfo& info, const DailyReportPrintData& data);

struct DepositFormData {
    QString venueName;
    QString room;
    QString guestName;
    QString idNumber;
    double amount = 0.0;
    QString remark;
    QString footer;       // the first receipt footer (Jz1)
    QString operatorName; // login name of the operator
    QString printTime;
};

void DrawDepositForm(QPainter& painter, const CPrintInfo& info, const DepositFormData& data);

} // namespace bills
