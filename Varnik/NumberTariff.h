#pragma once
// The tariff of a number (hand tag, box, table): its prices, segments,
// service fee, minimums and department, defined once with the one table
// that names each value's column in the number table (tbl_base_bhsz) and
// in the usage record (tbl_jz_kdbhsyb). The check-in reads the tariff from
// the number and copies it into the usage record; the checkout charges
// time from that copy alone, so a later tariff edit never reaches an open
// bill. The back office's numbers page edits the same values on the
// number and copies them from one number to others. Four segment prices
// carry other names in the usage record than in the number table; the
// fields here follow the usage record.

#include <Varnik/VarnikExport.h>

#include <QString>
#include <QStringList>

#include <variant>
#include <vector>

class CADORecordset;

struct NumberTariff {
    double fjg = 0.0;          // all-day flat price, per day
    double fwyjg = 0.0;        // timed price per hour, segments 1..3
    double fdesdjs = 0.0;
    double fdssdjs = 0.0;
    double fbtjg = 0.0;        // flat price, segments 1..3
    double fdesdbd = 0.0;
    double fdssdbd = 0.0;
    int nsds = 0;              // segment count
    QString strdysdks;         // segment starts, "hh:mm:ss"
    QString strdesdks;
    QString strdssdks;
    double fdysdbdsc = 0.0;    // flat length in hours, segments 1..3
    double fdesdbdsc = 0.0;
    double fdssdbdsc = 0.0;
    double fbjzkl = 1.0;       // line factor of the time charge
    int nbjybdz = 0;           // never-discount flag of the time charge
    double fdysdbdhjs = 0.0;   // price per hour after the flat, segments 1..3
    double fdesdbdhjs = 0.0;
    double fdssdbdhjs = 0.0;
    int njsfwf = 0;            // 1: timed service fee
    double fjsfwfjs = 0.0;     // service fee per hour
    QString strfwfsd;          // service-fee window start, "hh:mm:ss"
    QString ffwfjssd;          // service-fee window end, "hh:mm:ss"
    int nfzjs = 0;             // not 0: timed portions counted to the minute
    int nzdsj = 0;             // minimum quantity of a time-charge line
    int nbjsbjf = 0;           // not 0: the number's time is not charged
    QString strbmmc;           // department
    double fzdxf = 0.0;        // minimum consumption
};

// One value of the tariff and its two columns.
struct NumberTariffColumn {
    const char* numberColumn; // in tbl_base_bhsz
    const char* usageColumn;  // in tbl_jz_kdbhsyb
    std::variant<double NumberTariff::*, int NumberTariff::*, QString NumberTariff::*> field;
};

namespace tariff {

// Every value of the tariff, in the order of the usage record's columns.
VARNIK_EXPORT const std::vector<NumberTariffColumn>& Columns();

// The tariff of the current row of a recordset on tbl_base_bhsz (select *).
VARNIK_EXPORT NumberTariff ReadFromNumber(CADORecordset& rs);
// The tariff copied into the current row of a recordset on tbl_jz_kdbhsyb.
VARNIK_EXPORT NumberTariff ReadFromUsage(CADORecordset& rs);
// Sets every tariff column of the row being added or changed on
// tbl_jz_kdbhsyb; the caller updates it. Lets CAdoError pass.
VARNIK_EXPORT void WriteToUsage(CADORecordset& rs, const NumberTariff& tariff);
// Sets every tariff column of the row being added or changed on
// tbl_base_bhsz, values as they are (flags not reduced to 0 or 1); the
// caller updates it. Lets CAdoError pass.
VARNIK_EXPORT void WriteToNumber(CADORecordset& rs, const NumberTariff& tariff);

// The segment starts (as many as the segment count uses, all three when
// the count is out of 0..3) and, when the fee is on (njsfwf 1), the fee
// window's two texts that are no time of day; empty when every one can be
// read. A tariff is refused with these before it is saved.
VARNIK_EXPORT QStringList UnreadableTimes(const NumberTariff& tariff);

} // namespace tariff
