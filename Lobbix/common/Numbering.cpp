/*
 * Hands out consecutive numbers per venue kind and period from counter tables and formats them for
 * bills, receipts and door cards. Each Take function works out the period that contains `now`,
 * lets TakeCounterNumber() raise or create that period's row in a transaction, and formats the
 * result. Dates and years in the text come from the period's start, not from `now`. A row stores
 * the next free number, so the number handed out is one less than the stored value.
 */
#include "Numbering.h"

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>

#include <QTimeZone>

#include <cstring>

namespace lobbix {

namespace {

// The decimal value at the start of `text`, as atoi reads it.
int LeadingNumber(const QString& text)
{
    // "09" gives 9 and a text without digits gives 0. Callers here pass at most two characters, so
    // the sum cannot overflow.
    int value = 0;
    int i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'-' || text.at(i) == u'+'))
        negative = text.at(i++) == u'-';
    for (; i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i)
        value = value * 10 + (text.at(i).unicode() - u'0');
    return negative ? -value : value;
}

// Table and column names cannot be bound as parameters and are put into the statement text, so an
// unknown table throws here before any statement is built.
const char* KeyColumnOf(const char* table)
{
    if (std::strcmp(table, kBillCounterTable) == 0)
        return "nkdhsy";
    if (std::strcmp(table, kReceiptCounterTable) == 0)
        return "nlshhsy";
    if (std::strcmp(table, kDoorCardCounterTable) == 0)
        return "nmkxhsy";
    if (std::strcmp(table, kCheckoutSerialCounterTable) == 0)
        return "njzxhsy";
    throw CAdoError(QStringLiteral("Unknown counter table %1.").arg(QLatin1String(table)));
}

// A fresh counter row can meet another workstation's fresh row of the same
// period; the loser's insert fails on the counter's unique key and the take
// runs again, then finding the winner's row.
constexpr int kInsertAttempts = 3;

} // namespace

Period BusinessDayAt(const QDateTime& now, const QString& shiftStart)
{
    // The parts are cut at fixed positions of "hh:mm:ss", so "09:30:00" gives 9, 30 and 0. An
    // impossible time such as "25:00:00" falls back to midnight.
    QTime shift(LeadingNumber(shiftStart.left(2)), LeadingNumber(shiftStart.mid(3, 2)),
                LeadingNumber(shiftStart.right(2)));
    if (!shift.isValid())
        shift = QTime(0, 0);
    const QDateTime todayStart(now.date(), shift, now.timeZone());
    // With a shift start of 09:00, 08:30 on 5 March belongs to the day that began on 4 March at
    // 09:00; 09:00 exactly opens the new day.
    if (now < todayStart)
        return {todayStart.addDays(-1), todayStart};
    return {todayStart, todayStart.addDays(1)};
}

Period ClockHourAt(const QDateTime& now)
{
    const QDateTime start(now.date(), QTime(now.time().hour(), 0), now.timeZone());
    return {start, start.addSecs(3600)};
}

Period CalendarYearAt(const QDateTime& now)
{
    const int year = now.date().year();
    // The end is the first moment of the next year and is excluded by the "dtrq<?" test, so no
    // moment falls between two years or into both.
    return {QDateTime(QDate(year, 1, 1), QTime(0, 0), now.timeZone()),
            QDateTime(QDate(year + 1, 1, 1), QTime(0, 0), now.timeZone())};
}

int TakeCounterNumber(CADODatabase& database, const char* table, const Period& period, int venueKind)
{
    const QString name = QLatin1String(table);
    const QString key = QLatin1String(KeyColumnOf(table));
    // The oldest row of the period wins should an old database hold two.
    const QString take = QStringLiteral("update %1 set nxh=nxh+1 where %2=(select min(%2) from %1 "
                                        "where dtrq>=? and dtrq<? and nxt=?) returning nxh")
                             .arg(name, key);
    // The new row starts at 2 because its creator takes number 1 itself.
    const QString create = QStringLiteral("insert into %1 (dtrq, nxt, nxh) values (?, ?, 2)").arg(name);

    for (int attempt = 1;; ++attempt) {
        int number = 0;
        bool creating = false;
        try {
            database.RunInTransaction([&] {
                creating = false;
                CADORecordset rs(&database);
                const auto taken = [&] {
                    // Raising and reading happen in one statement, so two workstations cannot read
                    // the same value in between. Without a row for the period, min() is null,
                    // nothing is updated and the result is empty.
                    rs.Open(take, {period.start, period.end, venueKind});
                    if (rs.IsEOF())
                        return false;
                    const QString next = rs.FieldString(QStringLiteral("nxh"));
                    if (next.isEmpty())
                        throw CAdoError(QStringLiteral("编号计数器 %1 无法读取。").arg(name));
                    // A stored value raised from 7 to 8 means that 7 is the number taken.
                    number = next.toInt() - 1;
                    return true;
                };
                if (taken())
                    return;
                // Only one workstation creates the row, even in a database
                // whose counter has no unique key yet; the others then find it.
                database.HoldTransactionLock(QStringLiteral("%1/%2").arg(name).arg(venueKind));
                // Another workstation may have created the row while this one waited for the lock,
                // so the update has to be tried again before inserting.
                if (taken())
                    return;
                creating = true;
                rs.Open(create, {period.start, venueKind});
                number = 1;
            });
            return number;
        } catch (const CAdoError&) {
            // An error before the insert goes to the caller at once; from the insert onward it is
            // retried until the third attempt fails.
            if (!creating || attempt >= kInsertAttempts)
                throw;
        }
    }
}

QString FormatBillNumber(const QDate& businessDay, int venueKind, int number)
{
    // 4 March 2024, venue kind 1 and number 7 give "2024030401000007". The widths are minimums, so
    // a number above 999999 makes the text longer.
    return QString::asprintf("%04d%02d%02d%02d%06d", businessDay.year(), businessDay.month(), businessDay.day(),
                             venueKind, number);
}

QString FormatReceiptSerial(int year, int venueKind, int number)
{
    return QString::asprintf("L%04d%02d%08d", year, venueKind, number);
}

QString TakeBillNumber(CADODatabase& database, const QDateTime& now, const QString& shiftStart, int venueKind)
{
    const Period day = BusinessDayAt(now, shiftStart);
    const int number = TakeCounterNumber(database, kBillCounterTable, day, venueKind);
    // A bill taken at 08:30 with a 09:00 shift start therefore carries the previous day's date.
    return FormatBillNumber(day.start.date(), venueKind, number);
}

QString TakeReceiptSerial(CADODatabase& database, const QDateTime& now, int venueKind)
{
    const Period year = CalendarYearAt(now);
    const int number = TakeCounterNumber(database, kReceiptCounterTable, year, venueKind);
    return FormatReceiptSerial(year.start.date().year(), venueKind, number);
}

int DoorCardSerialOf(int number)
{
    // Counting starts at 1, so the 63rd card of an hour gets 63, the 64th gets 0 and the 65th gets
    // 1 again.
    return number % 64;
}

int TakeDoorCardSerial(CADODatabase& database, const QDateTime& now, int venueKind)
{
    return DoorCardSerialOf(TakeCounterNumber(database, kDoorCardCounterTable, ClockHourAt(now), venueKind));
}

} // namespace lobbix
