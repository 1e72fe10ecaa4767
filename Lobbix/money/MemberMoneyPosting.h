#pragma once
// The front desk's side of the two-database posting that every path moving
// a member's money goes through (Varnik's TwoDatabasePosting): resolving
// half-done postings and telling the operator what could not be resolved.

#include <Varnik/PressSeries.h>
#include <Varnik/TwoDatabasePosting.h>

#include <QString>

#include <exception>

#include <vector>

class CADODatabase;

namespace lobbix {

// The operator's text for an attempt left pending because giving it up
// would take the member below zero: the member and what is missing.
QString ShortfallText(const PostingShortfall& shortfall);
// The texts of several, one line each; empty when there are none.
QString ShortfallsText(const std::vector<PostingShortfall>& shortfalls);

// The operator's text of a posting another workstation gave up while it
// ran (PostingOutcome::TakenOver): nothing of it stays.
QString PostingTakenOverText();

// The words told after a posting's own text when its member side was left
// pending: the member's debit is held, and the next `again` of the same
// event (结账, 收取), or the next recovery, finishes it or gives it back,
// never charging twice.
QString MemberSidePendingText(const QString& again);
// `text`, with MemberSidePendingText(again) on a line of its own after it
// when `pending`.
QString TellPending(const QString& text, bool pending, const QString& again);
// A session lost under a posting whose member side was left pending, told
// without "nothing was saved", which the held member side would belie.
QString ConnectionLostPendingText();

// What a posting that did not post failed of, for the path's own mapping:
// the step's refusal or data error, or for an earlier attempt whose undo is
// not covered a data error whose text is ShortfallsText. Null when the
// result is no failure.
std::exception_ptr FailureOf(const PostingResult& result);

// Resolves every half-done posting that no live workstation runs (at
// start-up). Returns the operator's text of those that stay for a
// shortfall; empty when none. Never throws.
QString ResolveHalfDonePostings(CADODatabase& main, CADODatabase& member);

} // namespace lobbix
