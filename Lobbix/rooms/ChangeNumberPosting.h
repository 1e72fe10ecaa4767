#pragma once
// Moving an open bill from the number it uses (a room, a hand tag, a table)
// to a vacant one: the old number is freed, the new one occupied, the
// bill's usage row and its lines follow, and one line of the operation log
// says so. Widget-free.
//
// Everything runs in one transaction, and each number changes only from the
// state it was read in (the old one occupied by this bill, the new one
// vacant clean), so two workstations never put two bills in one room: the
// second finds the room taken and nothing of its change is written. The
// transaction records the key its press gives (the dialog's press series,
// made of the change), so a press after a lost answer finds it.

#include <common/AfterPosting.h>
#include <money/MemberMoney.h>
#include <Varnik/PressSeries.h>

#include <QDateTime>
#include <QString>

class CADODatabase;

struct ChangeNumberInput {
    QString current;      // "当前编号": the number the bill uses now
    QString target;       // "更换编号": a vacant clean number of the venue kind
    int venueKind = 0;
    // "重新计费": the old usage row ends now and a new one starts on the new
    // number with its prices. Never for guest rooms: a room keeps its start
    // time, rate mode and price.
    bool recharge = false;
    int account = 0;      // for the operation log
    QDateTime now;
    QString key;          // the press's key (PressSeries); empty: none kept
};

enum class ChangeNumberOutcome {
    Changed,
    CurrentEmpty,     // "请填写当前编号"
    TargetEmpty,      // "请填写更换编号"
    CurrentNotInUse,  // "当前编号没有使用"
    TargetNotUsable,  // "更换编号不能使用": occupied, dirty, in repair, unknown, or the current one
    Failed,           // a database error; `message` holds its text
};

struct ChangeNumberResult {
    ChangeNumberOutcome outcome = ChangeNumberOutcome::Failed;
    QString message;
    QString billNo; // with Changed: the bill that moved
    // How the press ended, for its press series.
    PressEnd press = {};
};

namespace changenumber {

// What a change posts, for its press's key: both numbers, the venue kind
// and whether it charges anew.
PressContent ChangeContent(const ChangeNumberInput& input);
// "201换202已经办理，不需要重新办理。"
PostingThatStands ChangeThatStands(const ChangeNumberInput& input);

// Makes the change. Nothing is written unless the result is Changed.
ChangeNumberResult Change(CADODatabase& main, const ChangeNumberInput& input);

} // namespace changenumber
