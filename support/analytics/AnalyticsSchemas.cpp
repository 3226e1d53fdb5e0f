#include "support/analytics/AnalyticsSchemas.h"

#include <cmath>
#include <map>
#include <set>
#include <string>

namespace kw::analytics {

namespace {

struct Rule {
  enum class Kind { codes, boolean, number };
  Kind kind = Kind::boolean;
  const std::set<std::string, std::less<>>* codes = nullptr;
};

using Codes = std::set<std::string, std::less<>>;
using Schema = std::map<std::string, Rule, std::less<>>;

const Codes kLaunchSources = {"normal", "login_item", "url", "unknown"};
const Codes kSteps = {"meeting", "account", "settle", "about", "recording", "permission", "done"};
const Codes kStepResults = {"success", "failed", "skipped"};
const Codes kConnectionModes = {"official", "self_hosted"};
const Codes kConnectionMethods = {"login", "invite", "pair", "restore"};
const Codes kConnectionResults = {"success", "failed", "skipped"};
const Codes kPermissions = {"screen_recording", "accessibility", "microphone", "notifications", "calendar"};
const Codes kPermissionStatuses = {"granted", "denied", "not_determined"};
const Codes kRecordingSources = {"onboarding", "settings", "pet", "other"};
const Codes kChatInputs = {"text", "voice", "suggestion"};
const Codes kChatSurfaces = {"pet", "workbench", "panel", "mobile"};
const Codes kScreens = {"workbench_matters",     "workbench_chat",      "settings_needs_attention",
                        "settings_brannock",     "settings_speech",     "settings_records_privacy",
                        "settings_memory",       "settings_ai_account", "settings_devices",
                        "settings_integrations", "settings_general",    "settings_about"};
const Codes kInteractionKinds = {"touch", "double_click", "drag"};

Rule codes(const Codes& set) { return Rule{Rule::Kind::codes, &set}; }
const Rule kBool{Rule::Kind::boolean, nullptr};
const Rule kNumber{Rule::Kind::number, nullptr};

const std::map<std::string, Schema, std::less<>>& schemas() {
  static const std::map<std::string, Schema, std::less<>> table = {
      {"app_started", {{"first_run", kBool}, {"launch_source", codes(kLaunchSources)}}},
      {"app_daily_active", {{"local_hour", kNumber}}},
      {"app_session_ended", {{"duration_seconds", kNumber}}},
      {"onboarding_step_viewed", {{"step", codes(kSteps)}}},
      {"onboarding_step_completed",
       {{"step", codes(kSteps)}, {"result", codes(kStepResults)}, {"duration_ms", kNumber}}},
      {"backend_connection_result",
       {{"mode", codes(kConnectionModes)},
        {"method", codes(kConnectionMethods)},
        {"result", codes(kConnectionResults)}}},
      {"permission_status", {{"permission", codes(kPermissions)}, {"status", codes(kPermissionStatuses)}}},
      {"recording_toggled", {{"enabled", kBool}, {"source", codes(kRecordingSources)}}},
      {"chat_message_sent", {{"input", codes(kChatInputs)}, {"surface", codes(kChatSurfaces)}}},
      {"screen_viewed", {{"screen", codes(kScreens)}}},
      {"pet_interaction", {{"kind", codes(kInteractionKinds)}}},
      {"pet_first_shown", {{"duration_ms", kNumber}}},
  };
  return table;
}

bool passes(const Rule& rule, const JSONValue& value) {
  switch (rule.kind) {
    case Rule::Kind::boolean:
      return value.isBool();
    case Rule::Kind::number: {
      std::optional<double> n = value.number();
      return n && std::isfinite(*n) && *n >= 0;
    }
    case Rule::Kind::codes:
      return value.string() && rule.codes->count(*value.string()) == 1;
  }
  return false;
}

}  // namespace

bool matchesSchema(std::string_view event, const JSONValue::Object& properties) {
  auto schema = schemas().find(event);
  if (schema == schemas().end()) return false;
  if (schema->second.size() != properties.size()) return false;
  for (const auto& [name, value] : properties) {
    auto rule = schema->second.find(name);
    if (rule == schema->second.end() || !passes(rule->second, value)) return false;
  }
  return true;
}

bool isOnboardingStep(std::string_view step) { return kSteps.count(step) == 1; }

}  // namespace kw::analytics
