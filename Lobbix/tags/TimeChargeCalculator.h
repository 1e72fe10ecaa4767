#pragma once
// Time charges of one usage record of a number-mode bill (a row of
// tbl_jz_kdbhsyb with its own copy of the number's tariff), by timing mode
// and segment count, and its timed service fee. No widgets, no database
// writes: the checkout's loader turns the lines into CBillItem rows.

#include <Varnik/NumberTariff.h>

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>

#include <vector>

class CADORecordset;
class CBillItem;
class CLobbixApp;

// A usage record as its time charge reads it: the stay, and the copy of
// the number's tariff (NumberTariff) the check-in wrote into it.
struct UsageTariff : NumberTariff {
    QDateTime dtkssj;          // start of the stay (S)
    QDateTime dtjssj;          // stored end of the stay
    int nztbz = 0;             // 0 still in use, 1 left
    int nfs = 0;               // TimingMode 0..5
    QString strbhname;         // the number

    // The current row of a recordset on tbl_jz_kdbhsyb (select *).
    static UsageTariff FromRecordset(CADORecordset& rs);
};

// The settings the charge depends on.
struct TimeChargeSettings {
    int nCssj = 5;    // CSSJ: grace minutes
    int nJzoneh = 0;  // JZONEH: not 0 rounds remainders to whole units

    // CSSJ and JZONEH of the application object.
    static TimeChargeSettings FromApp(const CLobbixApp& app);
};

// One time-charge line; kind 0, id 0.
struct TimeChargeLine {
    QString name;        // the number's item name, or "<number>附加服务费"
    double price = 0.0;
    double quantity = 0.0;
    QDateTime time;      // shown in the list's "时间" column
    double discount = 1.0;   // fbjzkl
    int noDiscount = 0;      // nbjybdz
    QString number;          // strbhname
    QString dept;            // strbmmc

    // Sets every field of `item` from this line (id 0, kind 0).
    void FillBillItem(CBillItem& item) const;
};

class TimeChargeCalculator {
public:
    explicit TimeChargeCalculator(const TimeChargeSettings& settings);

    // The end the record is charged to: `now` while it is in use and not
    // exempt, else its stored dtjssj (possibly invalid).
    static QDateTime EndOf(const UsageTariff& record, const QDateTime& now);

    // The lines of one usage record in list order: zero to three time lines
    // (none when exempt), then at most one service-fee line. `lineName` is
    // the number's item name; `now` the server time taken once by the loader.
    // A segment start or fee-window text that is no time of day is never
    // read as midnight: the part it governs (the time lines, or the fee) is
    // left out and the text is added to `unreadable` when given.
    std::vector<TimeChargeLine> Compute(const UsageTariff& record, const QString& lineName, const QDateTime& now,
                                        QStringList* unreadable = nullptr) const;

    // The texts of the record's segment starts (as many as its segment
    // count uses) and of its fee window (when it has a fee) that are no
    // time of day; empty when every one can be read. A tariff is refused
    // with these before it is saved.
    static QStringList UnreadableTimes(const UsageTariff& record);

    // Whole minutes from a to b, seconds dropped; negative when b < a.
    static qint64 Minutes(const QDateTime& a, const QDateTime& b);
    // Hours of a timed portion of m minutes (grace, half hours, or exact
    // minutes when nfzjs is set).
    double HourCount(qint64 minutes, int nfzjs) const;
    // Days of an all-day flat of m minutes.
    double DayCount(qint64 minutes) const;
    // Flats of length `hours` in m minutes. A length of 0 or less counts the
    // whole stay as one flat once it is longer than the grace minutes.
    double PeriodCount(qint64 minutes, double hours) const;
    // 1 when a stay within its first flat day is longer than 5 minutes.
    static double FiveMinuteCount(qint64 minutes);
    // Where a timed portion from `start` charged `quantity` hours ends: the
    // whole hours, plus 30 minutes for any fraction.
    static QDateTime BilledEnd(const QDateTime& start, double quantity);
    // `start` plus the whole hours of a flat length.
    static QDateTime FlatEnd(const QDateTime& start, double hours);
    // The time of day `time` on the calendar day of `day`.
    static QDateTime OnDayOf(const QDateTime& day, const QTime& time);

private:
    // Whole units of `unitMinutes` in a stay, with the grace minutes and
    // the half-unit step (or whole units under JZONEH).
    double UnitCount(double minutes, double unitMinutes) const;
    TimeChargeSettings m_settings;
};
