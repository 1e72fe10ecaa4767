#pragma once
// The front desk's side of the two-database posting that every path moving
// a member's money goes through (Varnik's TwoDatabasePosting): resolving
// half-done postings and telling the operator what could not be resolved.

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

// The operator's text of a posting refused because another workstation
// still runs a posting of the same event (PostingOutcome::Running).
QString PostingRunningText();
// The operator's text of a posting another workstation gave up while it
// ran (PostingOutcome::TakenOver): nothing of it stays.
QString PostingTakenOverText();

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
