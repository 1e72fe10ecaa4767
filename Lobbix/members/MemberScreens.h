#pragma once
// What every member screen asks of the front desk: the desk a change is
// made at (account, venue, server time), the IC card medium,
// the right to type card numbers, the receipt printer and the message of
// an outcome.

#include "MemberPostings.h"

#include <common/AfterPosting.h>

#include <QString>
#include <QStringList>

class QWidget;

namespace members {

// Right 69 "人工输入卡号和密码": a card number may be typed.
inline constexpr int kRightManualCard = 69;

// The desk at this moment: the main context's account (its login name is
// read by the posting itself), the installation's venue, and the member
// database's clock. `now` is the
// data layer's default date when the clock could not be read (the read has
// said why); a change is not written then.
MemberDesk CurrentDesk();
// True when `desk.now` is a time read from the server.
bool HasServerTime(const MemberDesk& desk);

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
bool PrintReceipt(QWidget* owner, const QStringList& lines, const lobbix::PostingThatStands& posting);

// Shows the outcome's message (caption "提示"); for Done only what the
// operator must still be told.
void ShowOutcome(QWidget* owner, const MemberResult& result);

} // namespace members
