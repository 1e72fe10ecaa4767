#pragma once
// What the desk is told when a step after a posting that was kept fails (a
// receipt's number, a read for the receipt): first what stands (the money,
// on which bill, and that it is not to be taken again), then what did not
// happen. The data layer's "nothing was saved" is never part of it: only a
// step whose own transaction rolled back says that, and here the money
// stands whatever the later step did.

#include <Varnik/PressSeries.h>

#include <QString>

class CAdoError;

namespace lobbix {

// Why the receipt of a posting that stands was not printed.
enum class ReceiptNotPrinted {
    ValueNotRead, // a value it prints could not be read: nothing printed, nothing counted
    NotCounted,   // its number could not be counted: nothing printed
    CountUnknown, // the answer to its count's commit was lost: nothing printed, the count maybe kept
};

// A receipt the printer did not take after the posting stood: what stands,
// then "凭证没有打印出来，请检查打印机".
QString ReceiptPrinterFailedText(const PostingThatStands& posting);

// "押金10.00元已经收取，记在账单…上，不需要重新收取。" and on a line of its own
// what did not happen: "凭证没有打印：…" with the value not read (`value`,
// e.g. "台号") and why (StepFailureReason of `error`).
QString ReceiptNotPrintedText(const PostingThatStands& posting, ReceiptNotPrinted why, const CAdoError& error,
                              const QString& value = QString());

// "凭证没有打印：押金是上次收取的。": a press that found its posting taken by
// an earlier press (whose answer was lost) prints no `document` for it.
QString EarlierPressNotPrintedText(const QString& document, const PostingThatStands& posting);

// Why a step failed, in words that do not speak for the posting before it:
// "与数据库的连接中断" for a lost session, "数据库正忙" for a database or row
// another workstation held past the wait, else the error's own text.
QString StepFailureReason(const CAdoError& error);

} // namespace lobbix
