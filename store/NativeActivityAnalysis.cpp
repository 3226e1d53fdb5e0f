#include "store/NativeActivityAnalysis.h"

#include <string>
#include <utility>

namespace kw {

bool activityAnalysisNeedsAISettings(const JSONValue& health) {
  return health.text("status", "") == "failing" && health.text("reason", "").starts_with("provider_");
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

}  // namespace kw
