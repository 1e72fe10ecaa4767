/*
 * Works out which validity window a month card gets when a month is paid for, and answers whether
 * a window covers a moment. The calculation runs on first-of-month dates and turns them into
 * midnight timestamps at the end, so a window ends at 00:00:00 of the month after the last one
 * paid.
 */
#include "MonthCardWindow.h"

namespace members {

namespace {

QDate FirstOfMonth(const QDate& day)
{
    return QDate(day.year(), day.month(), 1);
}

QDateTime StartOf(const QDate& firstOfMonth)
{
    return QDateTime(firstOfMonth, QTime(0, 0, 0));
}

} // namespace

QString MonthCardTopUp::PaidMonthText() const
{
    return QString::asprintf("%04d-%02d", paidMonth.year(), paidMonth.month());
}

MonthCardTopUp ComputeMonthCardTopUp(const QDateTime& now, PaidMonth choice, const QDateTime& validFrom,
                                     const QDateTime& validTo)
{
    const QDate thisMonth = FirstOfMonth(now.date());
    const QDate nextMonth = thisMonth.addMonths(1);
    MonthCardTopUp result;
    QDate start;
    QDate end;
    if (choice == PaidMonth::ThisMonth) {
        result.paidMonth = thisMonth;
        start = thisMonth;
        end = nextMonth;
    } else {
        result.paidMonth = nextMonth;
        // On 10 May with a window of 1 May to 1 June, paying for June gives 1 May to 1 July, so
        // the rest of May is kept; without a window in force it gives 1 June to 1 July.
        const bool inForce = validFrom < now && now < validTo;
        start = inForce ? thisMonth : nextMonth;
        end = nextMonth.addMonths(1);
    }
    // A stored end of 15 August becomes 1 September, while 1 August at midnight stays as it is.
    if (StartOf(end) < validTo) {
        const QDate endMonth = FirstOfMonth(validTo.date());
        end = StartOf(endMonth) == validTo ? endMonth : endMonth.addMonths(1);
    }
    result.from = StartOf(start);
    result.to = StartOf(end);
    return result;
}

bool WindowHolds(const QDateTime& validFrom, const QDateTime& validTo, const QDateTime& now)
{
    return validFrom <= now && now <= validTo;
}

bool MonthCardHeld(const QDateTime& validFrom, const QDateTime& validTo, const QDateTime& now)
{
    return validFrom < validTo && now <= validTo;
}

QString WindowText(const QDateTime& validFrom, const QDateTime& validTo)
{
    return validFrom.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("至")
           + validTo.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace members
