#pragma once

#include "support/json/JSONValue.h"

namespace kw {

// Whether an analysis-health value says that the analysis fails because of
// the AI connection ("status" "failing", "reason" beginning "provider_").
bool activityAnalysisNeedsAISettings(const JSONValue& health);

// The store's snapshot (an empty object when it is none) with
// "analysisHealth" set to `health` and "persistentT1"."aiNeedsAttention"
// telling whether the AI connection needs the user.
JSONValue nativeActivityAnalysisSnapshot(const JSONValue& snapshot, const JSONValue& health);

}  // namespace kw
