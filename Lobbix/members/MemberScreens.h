#pragma once
// What every member screen asks of the front desk: the desk a change is
// made at (account, venue, server time), the IC card medium,
// the right to type card numbers, the receipt printer and the message of
// an outcome.

#include "MemberPostings.h"

#include <common/AfterPosting.h>

#include <QString>
#include <QStringList>

#include <functional>

class QComboBox;
class QWidget;

namespace members {

// Right 69 "人工输入卡号和密码": a card number may be typed.
inline constexpr int kRightManualCard = 69;

// The desk at this moment for a change: the main context's account (its
// login name is read by the posting itself), the installation's venue, and
// the member database's clock read now. False when the clock could not be
// read: why was told in one box over `owner` (ReadStepTime), `desk.now` is
// no time, and nothing is to be written.
[[nodiscard]] bool TakeDesk(QWidget* owner, MemberDesk& desk);
// The same for a print, its time the print's (打印时间): a clock that cannot
// be read is told as a print whose read failed (ReadPrintTime), and
// nothing is to be printed.
[[nodiscard]] bool TakePrintDesk(QWidget* owner, MemberDesk& desk);

// True when the installation's members show SLE4442 IC cards (HYKLB 1).
bool UsesIcCards();
// HYXTLB: the system code of the installation's IC cards.
int MemberCardCode();
// True when the account at the desk holds `right`.
bool HasRight(int right);

// Prints a receipt on the receipt printer with the installation's titles
// and footers. False after telling the operator that the printer did not
// take it ("凭证没有打印出来，请检查打印机").
bool PrintReceipt(QWidget* owner, const QStringList& lines);
// The same for the receipt of a posting that stands: the operator is told
// what stands first (lobbix::ReceiptPrinterFailedText).
bool PrintReceipt(QWidget* owner, const QStringList& lines, const PostingThatStands& posting);

// Shows the outcome's message (caption "提示"); for Done only what the
// operator must still be told.
void ShowOutcome(QWidget* owner, const MemberResult& result);

// Appends the grades' names (in the order of their ids, the id as item
// data) to `combo` once read off the window's thread through a read
// connection of the member context; a read that failed says so in the
// combo ("读取失败…"). `filled` (none: nothing) runs once they are in.
void FillGrades(QComboBox* combo, std::function<void()> filled = {});

// True when the grades `combo` reads are in: neither still read nor failed.
bool GradesShown(const QComboBox* combo);

} // namespace members
