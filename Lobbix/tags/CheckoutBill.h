#pragma once
// The open bill of a number-mode checkout as the dialog shows it: every
// usage record of the bill, the time charges computed for them, the
// consumption and gift lines, the minimum charge and the header values.
// Widget-free; the dialog turns the lines into its list rows.

#include <common/BillLock.h>
#include <tags/BillItem.h>
#include <tags/TimeChargeCalculator.h>

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class CADODatabase;

// One usage record of the bill, for the number tree.
struct CheckoutUsageRecord {
    int key = 0;          // nkdbhsysy
    QString number;       // strbhname
    bool left = false;    // nztbz 1
};

// One row of the bill list: its record and the texts the record does not hold.
struct CheckoutLine {
    std::unique_ptr<CBillItem> item;
    QDateTime time;       // "时间": start of the charged portion, or dtjlsj
    QString number;       // "牌号"
    QString account;      // "账号": strdlzh of a consumption or gift line
};

struct CheckoutBill {
    QString billNo;                          // strkdh
    std::vector<CheckoutUsageRecord> usage;  // in key order
    std::vector<CheckoutLine> lines;         // list order: time charges, kind 2, kind 5, gifts
    int openUsageCount = 0;                  // records still in use
    lobbix::LinesStamp lineStamp; // tbl_jz_bkxfb rows as loaded
    double minChargeSum = 0.0;               // M
    bool hasHeader = false;                  // tbl_jz_kdjl row found
    double discountRate = 0.0;               // fzk
    double paid = 0.0;                       // ffkje
    int printCount = 0;                      // ndycs
    QString openTime;                        // dtkdsj, "%Y-%m-%d %H:%M:%S"
    // "<number>: <text>" for every usage record whose segment start or
    // fee-window text is no time of day; that part was not charged.
    QStringList unreadableTimes;
};

// What the load depends on besides the database.
struct CheckoutLoadSettings {
    int venueKind = 0;              // CLobbixApp::m_nVenueKind
    int minimumPerNumber = 0;       // Zdxfabmjs: not 0 counts fzdxf once per record
    TimeChargeSettings timeCharge;  // CSSJ, JZONEH
};

namespace checkout {

// The bill of an occupied number of the venue kind; empty when the number
// is not occupied (or not of that kind). The number is compared exactly.
QString OccupiedBillOf(CADODatabase& db, const QString& number, int venueKind);

// True when no other number of the venue kind begins with `text`, so the
// text typed so far cannot still grow into a longer number.
bool NoLongerNumberBeginsWith(CADODatabase& db, const QString& text, int venueKind);

// Loads every usage record and line of `billNo`, all as of one moment;
// `now` ends the records still in use. A read that fails throws it as
// lobbix::BillReadFailure, `bill` left empty: a bill read in part is never
// shown, nor one whose header could not be read as paid nothing.
void LoadBill(CADODatabase& db, const QString& billNo, const QDateTime& now, const CheckoutLoadSettings& settings,
              CheckoutBill& bill);

// The numbers of the bill's usage records, each followed by ";", in key
// order: a receipt's 台号. A read that fails throws CAdoError, nothing
// shown, so the receipt is not printed with a blank 台号.
QString NumberList(CADODatabase& db, const QString& billNo);

// The bill that holds the usage record `usageKey` (nkdbhsysy) now: after a
// merge, the bill its old bill became part of. Empty when the record is
// gone; a read that fails throws CAdoError.
QString BillOfUsageRecord(CADODatabase& db, int usageKey);

} // namespace checkout
