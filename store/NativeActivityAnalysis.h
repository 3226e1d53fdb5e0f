#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "support/json/JSONValue.h"

namespace kw {

// Whether an analysis-health value says that the analysis fails because of
// the AI connection ("status" "failing", "reason" beginning "provider_").
bool activityAnalysisNeedsAISettings(const JSONValue& health);

// The notice a page shows while the activity analysis fails: none unless
// the health's "status" is "failing"; else the message, in `language`, and
// whether the AI settings are at fault (the "reason" begins "provider_").
struct NativeActivityAnalysisNotice {
  std::string message;
  bool needsAISettings = false;
};
std::optional<NativeActivityAnalysisNotice> nativeActivityAnalysisNotice(const JSONValue& health,
                                                                        std::string_view language);

// The store's snapshot (an empty object when it is none) with
// "analysisHealth" set to `health` and "persistentT1"."aiNeedsAttention"
// telling whether the AI connection needs the user.
JSONValue nativeActivityAnalysisSnapshot(const JSONValue& snapshot, const JSONValue& health);

}  // namespace kw
