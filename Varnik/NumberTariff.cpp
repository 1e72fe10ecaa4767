/*
 * Moves a tariff between a recordset row and a NumberTariff through one table of columns, so
 * reading and writing cannot disagree about which column holds which value. The four public read
 * and write functions differ only in the table side they name; the shared helpers walk the table
 * and touch just the recordset's current row. A separate check collects time texts that cannot be
 * parsed.
 */
#include "NumberTariff.h"

#include <platform/TimeOfDay.h>

#include <Tablor/ADORecordset.h>

#include <type_traits>

namespace tariff {

namespace {

using T = NumberTariff;

// The column argument is a pointer to member that picks the number or usage name of each entry.
// The row is only filled here, not saved.
void Write(CADORecordset& rs, const NumberTariff& tariff, const char* NumberTariffColumn::*column)
{
    for (const NumberTariffColumn& c : Columns()) {
        const QString name = QLatin1String(c.*column);
        std::visit([&](auto member) { rs.SetField(name, tariff.*member); }, c.field);
    }
}

NumberTariff Read(CADORecordset& rs, const char* NumberTariffColumn::*column)
{
    NumberTariff values;
    for (const NumberTariffColumn& c : Columns()) {
        const QString name = QLatin1String(c.*column);
        std::visit(
            [&](auto member) {
                auto& field = values.*member;
                using Field = std::decay_t<decltype(field)>;
                // The field's declared type picks the getter, not its name's prefix: ffwfjssd is
                // read as text. A new field type needs its own branch here as well as in the
                // variant.
                if constexpr (std::is_same_v<Field, double>)
                    field = rs.FieldFloat(name);
                else if constexpr (std::is_same_v<Field, int>)
                    field = rs.FieldInt(name);
                else
                    field = rs.FieldString(name);
            },
            c.field);
    }
    return values;
}

} // namespace

const std::vector<NumberTariffColumn>& Columns()
{
    // Some names occur on both sides with different meanings: fwyjg in the number table goes to
    // fdesdjs, while fwyjg in the usage record comes from fxsjg. Matching the two tables by equal
    // names would therefore mix up segment prices.
    static const std::vector<NumberTariffColumn> columns{
        {"fytjg", "fjg", &T::fjg},
        {"fxsjg", "fwyjg", &T::fwyjg},
        {"fysk", "fbtjg", &T::fbtjg},
        {"fwyjg", "fdesdjs", &T::fdesdjs},
        {"fbtjg", "fdesdbd", &T::fdesdbd},
        {"fdssdjs", "fdssdjs", &T::fdssdjs},
        {"fdssdbd", "fdssdbd", &T::fdssdbd},
        {"nsds", "nsds", &T::nsds},
        {"strdysdks", "strdysdks", &T::strdysdks},
        {"strdesdks", "strdesdks", &T::strdesdks},
        {"strdssdks", "strdssdks", &T::strdssdks},
        {"fdysdbdsc", "fdysdbdsc", &T::fdysdbdsc},
        {"fdesdbdsc", "fdesdbdsc", &T::fdesdbdsc},
        {"fdssdbdsc", "fdssdbdsc", &T::fdssdbdsc},
        {"fbjzkl", "fbjzkl", &T::fbjzkl},
        {"nbjybdz", "nbjybdz", &T::nbjybdz},
        {"fdysdbdhjs", "fdysdbdhjs", &T::fdysdbdhjs},
        {"fdesdbdhjs", "fdesdbdhjs", &T::fdesdbdhjs},
        {"fdssdbdhjs", "fdssdbdhjs", &T::fdssdbdhjs},
        {"njsfwf", "njsfwf", &T::njsfwf},
        {"fjsfwfjs", "fjsfwfjs", &T::fjsfwfjs},
        {"strfwfsd", "strfwfsd", &T::strfwfsd},
        {"ffwfjssd", "ffwfjssd", &T::ffwfjssd},
        {"nfzjs", "nfzjs", &T::nfzjs},
        {"nzdsj", "nzdsj", &T::nzdsj},
        {"nbjsbjf", "nbjsbjf", &T::nbjsbjf},
        {"strbmmc", "strbmmc", &T::strbmmc},
        {"fzdxf", "fzdxf", &T::fzdxf},
    };
    return columns;
}

NumberTariff ReadFromNumber(CADORecordset& rs)
{
    return Read(rs, &NumberTariffColumn::numberColumn);
}

NumberTariff ReadFromUsage(CADORecordset& rs)
{
    return Read(rs, &NumberTariffColumn::usageColumn);
}

void WriteToUsage(CADORecordset& rs, const NumberTariff& tariff)
{
    Write(rs, tariff, &NumberTariffColumn::usageColumn);
}

void WriteToNumber(CADORecordset& rs, const NumberTariff& tariff)
{
    Write(rs, tariff, &NumberTariffColumn::numberColumn);
}

QStringList UnreadableTimes(const NumberTariff& tariff)
{
    QStringList texts;
    const QString* starts[] = {&tariff.strdysdks, &tariff.strdesdks, &tariff.strdssdks};
    // A count of 2 checks the first two starts and 0 checks none, while -1 or 5 checks all three.
    const int segments = tariff.nsds >= 0 && tariff.nsds <= 3 ? tariff.nsds : 3;
    for (int k = 0; k < segments; ++k)
        texts << *starts[k];
    if (tariff.njsfwf == 1)
        texts << tariff.strfwfsd << tariff.ffwfjssd;
    QStringList unreadable;
    for (const QString& text : texts)
        if (!platform::ParseTimeOfDay(text).isValid())
            unreadable << text;
    return unreadable;
}

} // namespace tariff
