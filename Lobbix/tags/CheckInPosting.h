#pragma once
// The posting that opens a number-mode bill (venue kinds 2 to 5). Widget-
// free: the check-in dialog moves its values in and maps the outcome to its
// message. Every listed number is tested for vacancy inside the posting's
// transaction before the first write; then one bill header, one usage
// record per number carrying its own copy of the number's tariff, and each
// number marked occupied on the bill are written in that transaction. A
// number is taken only while it is still vacant, so of two workstations
// checking the same number in, one gets it and the other writes nothing.
// The transaction records the key its press gives (the dialog's press
// series, made of the numbers it checks in), so a press after a lost answer
// finds the bill it opened.

#include <common/AfterPosting.h>
#include <money/MemberMoney.h>
#include <Varnik/PressSeries.h>

#include <Varnik/NumberTariff.h>

#include <QDateTime>
#include <QString>

#include <vector>

class CADODatabase;

// One number waiting to be checked in: its id, the values chosen when it
// was added and its tariff as the number table held it then.
struct CNumberRegItem {
    int m_nBhIndex = 0;      // nbhIndex
    QString m_strNumber;     // strbhname as typed
    int m_nTimingMode = 0;   // TimingMode (nfs)
    int m_nPersons = 1;      // nddrs
    int m_nBoss = 0;         // nbossbz: 1 for the BOSS number of the bill
    NumberTariff m_tariff;
};

struct CheckInInput {
    std::vector<CNumberRegItem> numbers; // in list order
    QString billNo;        // empty: the bill takes the next number of the day
                           // (a number an earlier attempt took: that one)
    int venueKind = 0;
    QString shiftStart;    // JIAOBAN: the business day the number counts in
    int account = 0;       // nzhindex
    QString operatorName;  // strdlzh; empty: the account's login name
    QDateTime now;         // the one time the check-in writes
    QString key;           // the press's key (PressSeries); empty: none kept
};

enum class CheckInOutcome {
    Saved,
    NothingListed,     // an empty list: nothing to do
    NumberUnavailable, // `number` is no vacant number of the venue kind
    InvalidPersons,    // a number's persons lie outside 1 to kLargestPersons; `number` names it
    Failed,            // a database error; `message` holds its text, empty when it was shown already
};

struct CheckInResult {
    CheckInOutcome outcome = CheckInOutcome::Failed;
    QString billNo;  // Saved: the new bill; else the number taken for it, empty when none was
    QString number;  // NumberUnavailable: the first number that is not vacant
    QString message;
    // How the press ended, for its press series.
    PressEnd press = {};
};

// A number looked up for the list.
struct NumberLookup {
    CheckInOutcome outcome = CheckInOutcome::Failed; // Saved when found
    CNumberRegItem item;                             // id and tariff when found
};

namespace checkin {

// What a check-in posts, for its press's key: each number with its id,
// timing mode, persons and BOSS mark, in list order (not the bill number,
// which the first press takes).
PressContent CheckInContent(const std::vector<CNumberRegItem>& numbers);
// "牌号…已经开单，不需要重新开单。"
PostingThatStands CheckInThatStands(const std::vector<CNumberRegItem>& numbers);

// The most persons one number takes, as many as the persons field shows.
inline constexpr int kLargestPersons = 9999;
// "请输入一个在 1 和 9999 之间的整数。": the refusal of a persons count.
QString PersonsRangeText();

// The vacant number `number` of `venueKind` with its id and tariff; a
// failed read has shown its message (outcome Failed).
NumberLookup FindVacantNumber(CADODatabase& main, const QString& number, int venueKind);

// Saved when every number is still vacant, else NumberUnavailable with the
// first one that is not. Outside a transaction a failed read has shown its
// message (Failed); inside a guarded one it throws CAdoError.
CheckInResult CheckStillVacant(CADODatabase& main, const std::vector<CNumberRegItem>& numbers, int venueKind);

// Writes the bill of `input`. Without a bill number it first tests the
// numbers' vacancy and takes the next number of the day in a transaction
// of its own, then writes the bill in another. Nothing of the bill is
// written unless the result is Saved; a number taken stays taken and comes
// back in the result whatever the outcome, for the next attempt to use (as
// the room check-in keeps its number), so only a check-in given up leaves
// a gap in the day's numbers.
CheckInResult PostCheckIn(CADODatabase& main, const CheckInInput& input);

} // namespace checkin
