#pragma once

#include "backend/domainwire/NativeDomainWire.h"

// The validators of the activity ledger's answers and receipts. Each takes
// the decoded answer, returns when it is acceptable and otherwise throws a
// BackendFailure carrying only its code; none changes the answer.
namespace kw::NativeDomainWire {

// The submission and receipt of a journaled activity job: the recap form
// (`recap` true: its members depend on "status") or the reprocess form
// (queued and skipped batches, at most 100 of each).
// "invalid_activity_receipt".
void paidActivityReceipt(const JSONValue& value, bool recap);

// "invalid_activity_response" for each of these.
void activityNow(const JSONValue& value);
void activityCatalog(const JSONValue& value);   // at most 100 lines
void activityTimeline(const JSONValue& value);  // at most 100 items
void activityDetail(const JSONValue& value);
void activityWorklines(const JSONValue& value);
void activityRecap(const JSONValue& value);

// The receipt of an activity correction or its undo, whose result depends
// on its action. "invalid_activity_receipt".
void activityReceipt(const JSONValue& value);

}  // namespace kw::NativeDomainWire
