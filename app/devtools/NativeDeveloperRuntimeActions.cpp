#include "app/devtools/NativeDeveloperRuntimeActions.h"

#include <utility>

#include "app/devtools/NativeDecimalText.h"
#include "app/devtools/NativeDeveloperStore.h"
#include "support/async/Spawn.h"
#include "support/json/JSONValue.h"

namespace kw {

namespace {

const JSONValue& debugObject(const JSONValue& settings) {
  static const JSONValue none;
  const JSONValue* debug = settings.find("debug");
  return debug && debug->isObject() ? *debug : none;
}

}  // namespace

const std::vector<NativeDeveloperRuntimeActions::Switch>& NativeDeveloperRuntimeActions::switches() {
  static const std::vector<Switch> rows = {{"userProfileReflectionEnabled", "用户画像反思", true}};
  return rows;
}

const std::vector<NativeDeveloperRuntimeActions::Value>& NativeDeveloperRuntimeActions::values() {
  static const std::vector<Value> rows = {{"activitySamplingMinTextDeltaRatio", "采样文字变化阈值", 0.08, 0.0, 1.0}};
  return rows;
}

bool NativeDeveloperRuntimeActions::switchState(const JSONValue& settings, const Switch& row) {
  return debugObject(settings).flag(row.key, row.fallback);
}

double NativeDeveloperRuntimeActions::value(const JSONValue& settings, const Value& row) {
  return debugObject(settings).number(row.key, row.fallback);
}

std::string NativeDeveloperRuntimeActions::valueText(double value) { return nativeDecimalText(value, 2); }

NativeDeveloperRuntimeActions::NativeDeveloperRuntimeActions(NativeDeveloperStore& store, Executor& main)
    : store_(store), main_(main) {}

NativeDeveloperRuntimeActions::~NativeDeveloperRuntimeActions() = default;

void NativeDeveloperRuntimeActions::setSwitch(std::string_view key, bool state) { patch(key, JSONValue(state)); }

void NativeDeveloperRuntimeActions::setValue(std::string_view key, double value) { patch(key, JSONValue(value)); }

void NativeDeveloperRuntimeActions::patch(std::string_view key, JSONValue value) {
  JSONValue::Object patch{{"debug", JSONValue(JSONValue::Object{{std::string(key), std::move(value)}})}};
  // The store outlives the window: a patch sent finishes even when the
  // controls have gone.
  spawn(main_, store_.patchSettings(std::move(patch)));
}

}  // namespace kw
