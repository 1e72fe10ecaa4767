#pragma once
// What a report page needs of the program that hosts it: the main database
// context, the business-day start, the program folder (print layouts) and
// the workstation clock. The back-office shell fills one from its
// application object; tests fill one from a temporary installation.
//
// Also the periods the pages open on: the business day that contains a
// moment, cut at the business-day start.

#include <QDateTime>
#include <QString>

#include <functional>

#include <platform/Clock.h>

class CGlobal;

namespace reports {

struct ReportContext {
    CGlobal* mainGlobal = nullptr;
    // Business-day start "hh:mm:ss" (CLedgrinApp::m_strShiftStart).
    QString shiftStart = QStringLiteral("09:00:00");
    // Where pset<N>.dat lives (CLedgrinApp::m_strAppDir).
    QString programFolder;
    // The workstation clock; empty: the machine's.
    std::function<QDateTime()> workstationNow;

    QDateTime Now() const { return workstationNow ? workstationNow() : platform::WorkstationNow(); }
};

struct Period {
    QDateTime begin;
    QDateTime end;
};

// The business-day start as a time of day: "09:00:00" and "9:30" alike; a
// text in no known form gives 09:00:00, the setting's default.
QTime ShiftStartTime(const QString& shiftStart);

// The business day that contains `now`: from the most recent business-day
// start not after `now` to one day later. At the start itself the new day
// has begun.
Period BusinessDay(const QDateTime& now, const QString& shiftStart);
// The business day before the one that contains `now`.
Period PreviousBusinessDay(const QDateTime& now, const QString& shiftStart);

// The number a value text begins with, as the C library reads it (blanks
// skipped, the longest leading decimal number with sign, point and
// exponent), held in single precision; 0 when it begins with none.
float LeadingFloat(const QString& text);

} // namespace reports
