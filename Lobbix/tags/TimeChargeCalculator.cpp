#include "TimeChargeCalculator.h"

#include "BillItem.h"

#include <common/LobbixApp.h>

#include <Tablor/ADORecordset.h>
#include <platform/DateTime.h>

#include <QTime>

#include <cmath>

namespace {

// Whether a line applies the minimum quantity.
enum class Minimum { Never, Always, WhenToTheMinute };

QDateTime Earlier(const QDateTime& a, const QDateTime& b)
{
    return a < b ? a : b;
}

} // namespace

UsageTariff UsageTariff::FromRecordset(CADORecordset& rs)
{
    UsageTariff r;
    static_cast<NumberTariff&>(r) = tariff::ReadFromUsage(rs);
    r.dtkssj = rs.FieldODT(QStringLiteral("dtkssj"));
    r.dtjssj = rs.FieldODT(QStringLiteral("dtjssj"));
    r.nztbz = rs.FieldInt(QStringLiteral("nztbz"));
    r.nfs = rs.FieldInt(QStringLiteral("nfs"));
    r.strbhname = rs.FieldString(QStringLiteral("strbhname"));
    return r;
}

TimeChargeSettings TimeChargeSettings::FromApp(const CLobbixApp& app)
{
    return {app.m_nCssj, app.m_nJzoneh};
}

void TimeChargeLine::FillBillItem(CBillItem& item) const
{
    item.m_nId = 0;
    item.m_strName = name;
    item.m_fPrice = price;
    item.m_fQuantity = quantity;
    item.m_fDiscount = discount;
    item.m_nNoDiscount = noDiscount;
    item.m_nKind = BillItemTimeCharge;
    item.m_strNumber = number;
    item.m_strDept = dept;
}

TimeChargeCalculator::TimeChargeCalculator(const TimeChargeSettings& settings)
    : m_settings(settings)
{
}

QDateTime TimeChargeCalculator::EndOf(const UsageTariff& record, const QDateTime& now)
{
    return record.nbjsbjf == 0 && record.nztbz == 0 ? now : record.dtjssj;
}

qint64 TimeChargeCalculator::Minutes(const QDateTime& a, const QDateTime& b)
{
    return platform::DateTimeSpan::Between(a, b).WholeMinutes();
}

double TimeChargeCalculator::UnitCount(double minutes, double unitMinutes) const
{
    const double n = std::trunc(minutes / unitMinutes);
    const double r = minutes - unitMinutes * n;
    const int grace = m_settings.nCssj;
    if (m_settings.nJzoneh != 0)
        return r > grace ? n + 1 : n;
    if (r > unitMinutes / 2 + grace)
        return n + 1;
    if (r > grace)
        return n + 0.5;
    return n;
}

double TimeChargeCalculator::HourCount(qint64 minutes, int nfzjs) const
{
    if (nfzjs != 0)
        return minutes / 60.0;
    return UnitCount(double(minutes), 60.0);
}

double TimeChargeCalculator::DayCount(qint64 minutes) const
{
    return UnitCount(double(minutes), 1440.0);
}

double TimeChargeCalculator::PeriodCount(qint64 minutes, double hours) const
{
    if (!(hours > 0.0))
        return minutes > m_settings.nCssj ? 1.0 : 0.0;
    return UnitCount(double(minutes), 60.0 * hours);
}

double TimeChargeCalculator::FiveMinuteCount(qint64 minutes)
{
    return minutes > 5 ? 1.0 : 0.0;
}

QDateTime TimeChargeCalculator::BilledEnd(const QDateTime& start, double quantity)
{
    const double whole = std::trunc(quantity);
    QDateTime end = start.addSecs(static_cast<qint64>(whole) * 3600);
    if (quantity != whole)
        end = end.addSecs(30 * 60);
    return end;
}

QDateTime TimeChargeCalculator::FlatEnd(const QDateTime& start, double hours)
{
    return start.addSecs(static_cast<qint64>(std::trunc(hours)) * 3600);
}

QDateTime TimeChargeCalculator::OnDayOf(const QDateTime& day, const QString& timeText)
{
    const QString text = timeText.trimmed();
    QTime time(text.mid(0, 2).toInt(), text.mid(3, 2).toInt(), text.right(2).toInt());
    if (text.size() < 8 || !time.isValid())
        time = QTime(0, 0);
    QDateTime moment = day;
    moment.setTime(time);
    return moment;
}

std::vector<TimeChargeLine> TimeChargeCalculator::Compute(const UsageTariff& rec, const QString& lineName,
                                                          const QDateTime& now) const
{
    std::vector<TimeChargeLine> lines;
    const QDateTime S = rec.dtkssj;
    const QDateTime E = EndOf(rec, now);

    auto add = [&](double price, double quantity, const QDateTime& time) {
        TimeChargeLine line;
        line.name = lineName;
        line.price = price;
        line.quantity = quantity;
        line.time = time;
        line.discount = rec.fbjzkl;
        line.noDiscount = rec.nbjybdz;
        line.number = rec.strbhname;
        line.dept = rec.strbmmc;
        lines.push_back(line);
    };
    auto minimum = [&](double q, Minimum rule) {
        const bool applies = rule == Minimum::Always || (rule == Minimum::WhenToTheMinute && rec.nfzjs != 0);
        return applies && rec.nzdsj > q ? static_cast<double>(rec.nzdsj) : q;
    };
    auto hours = [&](const QDateTime& a, const QDateTime& b, Minimum rule = Minimum::Never) {
        return minimum(HourCount(Minutes(a, b), rec.nfzjs), rule);
    };

    // A timed portion of segment price `price` up to the next segment start
    // `next`; returns where the charged part ends when the stay runs past it.
    // The first branch's minimum differs by table, hence `shortRule`.
    auto timedUntil = [&](double price, const QDateTime& next, Minimum shortRule, Minimum longRule,
                          QDateTime* billedEnd) {
        if (E < next) {
            add(price, hours(S, E, shortRule), S);
            return false;
        }
        const double q = hours(S, next, longRule);
        add(price, q, S);
        *billedEnd = BilledEnd(S, q);
        return E > *billedEnd;
    };

    if (rec.nbjsbjf == 0) {
        const int nsds = rec.nsds >= 0 && rec.nsds <= 3 ? rec.nsds : 3;
        const int nfs = rec.nfs;
        if (nsds == 0) {
            if (nfs == 0) {
                add(rec.fwyjg, hours(S, E, Minimum::Always), S);
            } else if (nfs == 1) {
                add(rec.fjg, minimum(DayCount(Minutes(S, E)), Minimum::Always), S);
            } else {
                const QDateTime t = S.addDays(1);
                if (t < E) {
                    add(rec.fjg, 1.0, S);
                    add(rec.fdysdbdhjs, hours(t, E), S);
                } else {
                    add(rec.fjg, FiveMinuteCount(Minutes(S, E)), S);
                }
            }
        } else if (nsds == 1) {
            QDateTime S1 = OnDayOf(S, rec.strdysdks);
            if (S > S1)
                S1 = S1.addDays(1);
            if (nfs == 0) {
                add(rec.fwyjg, hours(S, E, Minimum::Always), S);
            } else if (nfs == 1) {
                add(rec.fjg, DayCount(Minutes(S, E)), S);
            } else if (nfs == 2) {
                const QDateTime t = Earlier(S.addDays(1), S1);
                if (t < E) {
                    add(rec.fjg, 1.0, S);
                    add(rec.fdysdbdhjs, hours(t, E), t);
                } else {
                    add(rec.fjg, minimum(FiveMinuteCount(Minutes(S, E)), Minimum::Always), S);
                }
            } else if (nfs == 3) {
                add(rec.fbtjg, minimum(PeriodCount(Minutes(S, E), rec.fdysdbdsc), Minimum::Always), S);
            } else {
                const QDateTime f = Earlier(FlatEnd(S, rec.fdysdbdsc), S1);
                if (f < E) {
                    add(rec.fbtjg, 1.0, S);
                    add(rec.fdysdbdhjs, hours(f, E), S);
                } else {
                    add(rec.fbtjg, minimum(PeriodCount(Minutes(S, E), rec.fdysdbdsc), Minimum::Always), S);
                }
            }
        } else if (nsds == 2) {
            QDateTime S1 = OnDayOf(S, rec.strdysdks);
            QDateTime S2 = OnDayOf(S, rec.strdesdks);
            if (S < S1) {
                S1 = S1.addDays(-1);
                S2 = S2.addDays(-1);
            }
            const QDateTime S1n = S1.addDays(1);
            const QDateTime S2n = S2.addDays(1);
            const bool first = S1 <= S && S < S2;
            QDateTime t;
            if (nfs == 0) {
                if (first) {
                    if (timedUntil(rec.fwyjg, S2, Minimum::Always, Minimum::WhenToTheMinute, &t))
                        add(rec.fdesdjs, hours(t, E), t);
                } else {
                    if (timedUntil(rec.fdesdjs, S1n, Minimum::WhenToTheMinute, Minimum::WhenToTheMinute, &t))
                        add(rec.fwyjg, hours(t, E), t);
                }
            } else if (nfs == 1) {
                add(rec.fjg, DayCount(Minutes(S, E)), S);
            } else if (nfs == 2) {
                t = S.addDays(1);
                if (t < E) {
                    add(rec.fjg, 1.0, S);
                    QDateTime T1 = OnDayOf(t, rec.strdysdks);
                    QDateTime T2 = OnDayOf(t, rec.strdesdks);
                    if (t < T1) {
                        T1 = T1.addDays(-1);
                        T2 = T2.addDays(-1);
                    }
                    const double price = T1 <= t && t < T2 ? rec.fdysdbdhjs : rec.fdesdbdhjs;
                    add(price, hours(t, E), t);
                } else {
                    add(rec.fjg, FiveMinuteCount(Minutes(S, E)), S);
                }
            } else if (nfs == 3) {
                if (first)
                    add(rec.fbtjg, PeriodCount(Minutes(S, E), rec.fdysdbdsc), S);
                else
                    add(rec.fdesdbd, PeriodCount(Minutes(S, E), rec.fdesdbdsc), S);
            } else if (nfs == 4) {
                const QDateTime next = first ? S2 : S1n;
                const QDateTime f = Earlier(FlatEnd(S, first ? rec.fdysdbdsc : rec.fdesdbdsc), next);
                add(first ? rec.fbtjg : rec.fdesdbd, 1.0, S);
                if (E > f) {
                    const double within = first ? rec.fdysdbdhjs : rec.fdesdbdhjs;
                    const double after = first ? rec.fdesdbdhjs : rec.fdysdbdhjs;
                    add(f < next ? within : after, hours(f, E), f);
                }
            } else if (first) {
                if (timedUntil(rec.fwyjg, S2, Minimum::WhenToTheMinute, Minimum::WhenToTheMinute, &t)) {
                    add(rec.fdesdbd, 1.0, t);
                    const QDateTime f = Earlier(FlatEnd(t, rec.fdesdbdsc), S1n);
                    if (E > f)
                        add(rec.fdesdbdhjs, hours(f, E), f);
                }
            } else {
                if (timedUntil(rec.fdesdjs, S1n, Minimum::Never, Minimum::Always, &t)) {
                    add(rec.fbtjg, 1.0, t);
                    const QDateTime f = Earlier(FlatEnd(t, rec.fdysdbdsc), S2n);
                    if (E > f)
                        add(rec.fdysdbdhjs, hours(f, E), f);
                }
            }
        } else {
            QDateTime starts[3] = {OnDayOf(S, rec.strdysdks), OnDayOf(S, rec.strdesdks), OnDayOf(S, rec.strdssdks)};
            if (S < starts[0]) {
                for (QDateTime& start : starts)
                    start = start.addDays(-1);
            }
            const double timed[3] = {rec.fwyjg, rec.fdesdjs, rec.fdssdjs};
            const double flat[3] = {rec.fbtjg, rec.fdesdbd, rec.fdssdbd};
            const double length[3] = {rec.fdysdbdsc, rec.fdesdbdsc, rec.fdssdbdsc};
            // N[k]: start of the segment after k; NN[k]: of the one after that.
            const QDateTime N[3] = {starts[1], starts[2], starts[0].addDays(1)};
            const QDateTime NN[3] = {starts[2], starts[0].addDays(1), starts[1].addDays(1)};
            const int k = starts[0] <= S && S < starts[1] ? 0 : (starts[1] <= S && S < starts[2] ? 1 : 2);
            const int kn = (k + 1) % 3;
            QDateTime t;
            if (nfs == 0) {
                if (timedUntil(timed[k], N[k], Minimum::Always, Minimum::Always, &t))
                    add(timed[kn], hours(t, E), t);
            } else if (nfs == 1) {
                add(rec.fjg, DayCount(Minutes(S, E)), S);
            } else if (nfs == 2) {
                t = S.addDays(1);
                if (t < E) {
                    add(rec.fjg, 1.0, S);
                    QDateTime T[3] = {OnDayOf(t, rec.strdysdks), OnDayOf(t, rec.strdesdks),
                                      OnDayOf(t, rec.strdssdks)};
                    if (t < T[0]) {
                        for (QDateTime& start : T)
                            start = start.addDays(-1);
                    }
                    const double price = T[0] <= t && t < T[1] ? rec.fwyjg
                                         : T[1] <= t && t < T[2] ? rec.fdesdjs
                                                                 : rec.fdssdjs;
                    add(price, hours(t, E), t);
                } else {
                    add(rec.fjg, FiveMinuteCount(Minutes(S, E)), S);
                }
            } else if (nfs == 3 || nfs == 4) {
                const QDateTime f = Earlier(FlatEnd(S, length[k]), N[k]);
                add(flat[k], 1.0, S);
                if (E > f)
                    add(f < N[k] ? timed[k] : timed[kn], hours(f, E), f);
            } else {
                if (timedUntil(timed[k], N[k], Minimum::WhenToTheMinute, Minimum::WhenToTheMinute, &t)) {
                    add(flat[kn], 1.0, t);
                    const QDateTime f = Earlier(FlatEnd(t, length[kn]), NN[k]);
                    if (E > f)
                        add(timed[kn], hours(f, E), f);
                }
            }
        }
    }

    // Timed service fee, on E's calendar day.
    if (rec.njsfwf == 1 && S.isValid() && E.isValid()) {
        QDateTime F1 = OnDayOf(E, rec.strfwfsd);
        const QDateTime F2 = OnDayOf(E, rec.ffwfjssd);
        if (!(S > F2)) {
            if (F1 < S)
                F1 = S;
            // A stay still there when the window closes pays the whole window.
            if (!(E < F1)) {
                const double quantity = HourCount(Minutes(F1, Earlier(E, F2)), rec.nfzjs);
                TimeChargeLine fee;
                fee.name = QStringLiteral("%1附加服务费").arg(rec.strbhname);
                fee.price = rec.fjsfwfjs;
                fee.quantity = quantity;
                fee.time = S;
                fee.discount = rec.fbjzkl;
                fee.noDiscount = rec.nbjybdz;
                fee.number = rec.strbhname;
                fee.dept = rec.strbmmc;
                lines.push_back(fee);
            }
        }
    }
    return lines;
}
