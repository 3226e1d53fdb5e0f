#pragma once

#include <cstdint>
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

// How many workspaces in the agent receiver's settings ("workspaces") still
// wait for the user's approval ("status" "pending").
std::int64_t pendingAgentWorkspaces(const JSONValue& intakeSettings);

// The snapshot with the needs-attention summary of "persistentT1" brought
// up to date: "agentPendingCount" replaced when one is given, and "count",
// the number of items the needs-attention pane lists, recounted from the
// flags: the AI connection when "aiNeedsAttention" is true and no hosted
// account runs the AI (`hostedAI`), and the agents while any of them wait.
// The workbench's gear and the settings sidebar show that count.
JSONValue nativeAttentionSnapshot(const JSONValue& snapshot, std::optional<std::int64_t> agentPendingCount,
                                  bool hostedAI);

}  // namespace kw
