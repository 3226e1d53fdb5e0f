#include "store/NativeActivityAnalysis.h"

#include <string>
#include <utility>

#include "support/localization/Localization.h"

namespace kw {

bool activityAnalysisNeedsAISettings(const JSONValue& health) {
  return health.text("status", "") == "failing" && health.text("reason", "").starts_with("provider_");
}

std::optional<NativeActivityAnalysisNotice> nativeActivityAnalysisNotice(const JSONValue& health,
                                                                        std::string_view language) {
  if (health.text("status", "") != "failing") return std::nullopt;
  NativeActivityAnalysisNotice notice;
  notice.needsAISettings = activityAnalysisNeedsAISettings(health);
  notice.message = NativeLocalization::text(
      notice.needsAISettings ? "最近的记录没能整理：AI 来源用不了。" : "最近的记录没能整理，会自动重试。", language);
  return notice;
}

JSONValue nativeActivityAnalysisSnapshot(const JSONValue& snapshot, const JSONValue& health) {
  JSONValue::Object result = snapshot.isObject() ? snapshot.dictionary() : JSONValue::Object{};
  const JSONValue* kept = snapshot.find("persistentT1");
  JSONValue::Object persistent = kept && kept->isObject() ? kept->dictionary() : JSONValue::Object{};
  result.insert_or_assign("analysisHealth", health);
  persistent.insert_or_assign("aiNeedsAttention", activityAnalysisNeedsAISettings(health));
  result.insert_or_assign("persistentT1", JSONValue(std::move(persistent)));
  return JSONValue(std::move(result));
}

std::int64_t pendingAgentWorkspaces(const JSONValue& intakeSettings) {
  const JSONValue* workspaces = intakeSettings.find("workspaces");
  if (!workspaces || !workspaces->isArray()) return 0;
  std::int64_t pending = 0;
  for (const JSONValue& entry : *workspaces->array()) {
    if (entry.text("status", "") == "pending") ++pending;
  }
  return pending;
}

JSONValue nativeAttentionSnapshot(const JSONValue& snapshot, std::optional<std::int64_t> agentPendingCount,
                                  bool hostedAI) {
  JSONValue::Object result = snapshot.isObject() ? snapshot.dictionary() : JSONValue::Object{};
  const JSONValue* kept = snapshot.find("persistentT1");
  JSONValue::Object persistent = kept && kept->isObject() ? kept->dictionary() : JSONValue::Object{};
  if (agentPendingCount) persistent.insert_or_assign("agentPendingCount", static_cast<double>(*agentPendingCount));
  const JSONValue summary(persistent);
  double count = 0;
  if (!hostedAI && summary.flag("aiNeedsAttention", false)) count += 1;
  if (summary.number("agentPendingCount", 0) > 0) count += 1;
  persistent.insert_or_assign("count", count);
  result.insert_or_assign("persistentT1", JSONValue(std::move(persistent)));
  return JSONValue(std::move(result));
}

}  // namespace kw
