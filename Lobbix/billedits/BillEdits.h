#pragma once
// The edits of an open number bill after check-in, without widgets: split
// some numbers off to a new bill, merge the bill of one number into the
// bill of another, correct the timing mode, persons and times of a usage
// record, and re-register a number under a new timing mode. The dialogs
// move their values in and map the outcomes to the suite's texts.
//
// Each edit runs in one transaction and tests, inside it, that what it
// changes is still as the dialog read it (the number still occupied on the
// bill, the usage record still on it and in use), so an edit made at
// another workstation in between is never half overwritten: either the
// whole edit is written with its operation-log line, or nothing is. The
// transaction records the key its press gives (its dialog's press series,
// made of what the edit writes), so a press after a lost answer finds it.

#include <money/MemberMoney.h>
#include <Varnik/PressSeries.h>

#include <QDateTime>
#include <QString>

#include <vector>

class CADODatabase;

// One usage record (tbl_jz_kdbhsyb) as the edit dialogs list it.
struct UsageRecordRow {
    int key = 0;            // nkdbhsysy
    int numberId = 0;       // nbhIndex
    QString number;         // strbhname
    int persons = 0;        // nddrs
    int timingMode = 0;     // nfs (TimingMode)
    QDateTime start;        // dtkssj
    QDateTime end;          // dtjssj
    bool left = false;      // nztbz is not 0
};

enum class BillEditOutcome {
    Done,
    NotOccupied,     // the number is not occupied on a bill of the venue kind
    SomeoneLeft,     // split: a usage record of the bill has already left
    NothingChosen,   // split: "请选择需要拆分的牌号"
    WholeBill,       // split: every usage record would leave the bill
    SameBill,        // merge: "两个牌号已经在同一个账单上"
    EmptyNumber,     // re-register: "请填写当前编号"
    NoRecordInUse,   // re-register: "当前编号没有使用"
    RecordGone,      // the usage record is no longer on the bill as it was read
    EndBeforeStart,  // timing: the end lies before the start
    StartInFuture,   // timing: an open record cannot start after now
    // merge: the bills hold stored value of two members (`message`: the second bill's)
    StoredValueOfAnotherMember,
    Failed,          // a database error; `message` holds its text
};

struct BillEditResult {
    BillEditOutcome outcome = BillEditOutcome::Failed;
    QString message;
    QString billNo;   // Done: the new bill of a split, the surviving bill of a merge, the bill edited
    int newKey = 0;   // re-register: the new usage record
    // How the press ended, for its press series.
    PressEnd press = {};
};

// The open bill of an occupied number with its usage records.
struct LoadedBill {
    BillEditOutcome outcome = BillEditOutcome::Failed; // Done when found
    QString billNo;
    std::vector<UsageRecordRow> records; // in key order
};

struct SplitInput {
    QString billNo;          // the bill loaded
    std::vector<int> moving; // keys of the usage records that go, in list order
    int venueKind = 0;
    QString shiftStart;      // JIAOBAN: the business day the new bill number counts in
    int account = 0;
    QDateTime now;
    QString pressKey{}; // the press's key (PressSeries); empty: none kept
};

struct MergeInput {
    QString first;   // the number whose bill survives
    QString second;  // the number whose bill is absorbed
    int venueKind = 0;
    int account = 0;
    QDateTime now;
    QString pressKey{}; // the press's key (PressSeries); empty: none kept
};

struct ReRegisterInput {
    QString number;
    int timingMode = 0;
    int venueKind = 0;
    int account = 0;
    QDateTime now;
    QString pressKey{}; // the press's key (PressSeries); empty: none kept
};

struct TimingInput {
    int key = 0;            // nkdbhsysy
    QDateTime start;
    QDateTime end;          // written only when `left`
    bool left = false;      // "结束": the record ends at `end`
    int account = 0;
    QDateTime now;          // the server's time, to refuse an open record starting later
    QString pressKey{}; // the press's key (PressSeries); empty: none kept
};

namespace billedits {

// The number's open bill (the number occupied on the venue kind) with every
// usage record of the bill; NotOccupied when there is none. A read error
// shows its message and gives Failed.
LoadedBill LoadBill(CADODatabase& main, const QString& number, int venueKind);

// Every usage record of the bill, in key order; empty when a read fails
// (the read has shown why).
std::vector<UsageRecordRow> RecordsOfBill(CADODatabase& main, const QString& billNo);

// The bill as the split dialog loads it: NotOccupied as LoadBill, and
// SomeoneLeft when a usage record of the bill has already left.
LoadedBill LoadBillForSplit(CADODatabase& main, const QString& number, int venueKind);

// Opens a new bill with the next bill number and moves to it the listed
// usage records, their numbers, their consumption lines and the rows that
// follow a line or a number (technician services, returned lines, kitchen
// dispatch rows). The old header with its payments and deposit stays. At
// least one usage record must stay on the old bill.
BillEditResult Split(CADODatabase& main, const SplitInput& input);

// Moves everything of the second number's bill onto the first number's
// bill: numbers, usage records, lines and the rows that name the bill; adds
// the amounts received and the deposit; keeps the second bill's member card
// when the first has none and appends its remark; deletes the second header.
BillEditResult Merge(CADODatabase& main, const MergeInput& input);

// Closes the number's usage record in use at `now` and opens a copy that
// starts at `now` with the chosen timing mode and no minimum charge.
BillEditResult ReRegister(CADODatabase& main, const ReRegisterInput& input);

// The record with this key; false when it is gone.
bool ReadRecord(CADODatabase& main, int key, UsageRecordRow& row);

// Sets the timing mode and persons of the record, under `pressKey` (empty:
// none kept).
BillEditResult SetModeAndPersons(CADODatabase& main, int key, int timingMode, int persons, int account,
                                 const QDateTime& now, const QString& pressKey = QString());

// What each edit writes, for its press's key.
PressContent SplitContent(const SplitInput& input);
PressContent MergeContent(const MergeInput& input);
PressContent ReRegisterContent(const ReRegisterInput& input);
PressContent ModeAndPersonsContent(int key, int timingMode, int persons);
PressContent TimingContent(const TimingInput& input);

// Moves the start of the record and, with `left`, ends it at `end` (a
// record that has left keeps its left state; its end can be moved).
BillEditResult SetTiming(CADODatabase& main, const TimingInput& input);

// The label of a timing mode in the change-registration list.
QString ListModeLabel(int timingMode);

} // namespace billedits
