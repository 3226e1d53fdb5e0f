#include "store/NativeCollectionRules.h"

#include <algorithm>
#include <utility>

#include "support/preferences/SettingsKeys.h"
#include "support/text/Text.h"

namespace kw {

const std::set<std::string, std::less<>>& NativeCollectionRules::backendSettingsKeys() {
  static const std::set<std::string, std::less<>> keys{settingsKey::uiLanguage, settingsKey::timeZone,
                                                       settingsKey::proactive, settingsKey::activity,
                                                       settingsKey::reflection};
  return keys;
}

NativeCollectionRules::Split NativeCollectionRules::split(const Object& patch,
                                                          const std::set<std::string, std::less<>>& localKeys) {
  Split parts;
  for (const auto& [key, value] : patch) {
    if (backendSettingsKeys().contains(key)) parts.backend.insert_or_assign(key, value);
    if (localKeys.contains(key)) parts.local.insert_or_assign(key, value);
  }
  return parts;
}

NativeCollectionRules::Object NativeCollectionRules::mergePreferences(Object stored, const Object& incoming) {
  for (const auto& [key, value] : incoming) {
    auto found = stored.find(key);
    if (found == stored.end()) {
      stored.emplace(key, value);
    } else if (found->second.isObject() && value.isObject()) {
      found->second = JSONValue(overwrite(found->second.dictionary(), value.dictionary()));
    } else {
      found->second = value;
    }
  }
  return stored;
}

NativeCollectionRules::Object NativeCollectionRules::overwrite(Object stored, const Object& incoming) {
  for (const auto& [key, value] : incoming) stored.insert_or_assign(key, value);
  return stored;
}

std::vector<JSONValue> NativeCollectionRules::orderWorkspaces(std::vector<JSONValue> candidates) {
  std::vector<std::pair<std::size_t, JSONValue>> measured;
  measured.reserve(candidates.size());
  for (JSONValue& candidate : candidates) {
    const JSONValue* root = candidate.find("rootPath");
    const std::size_t length = root && root->string() ? text::characterCount(*root->string()) : 0;
    measured.emplace_back(length, std::move(candidate));
  }
  std::stable_sort(measured.begin(), measured.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<JSONValue> ordered;
  ordered.reserve(measured.size());
  for (auto& [length, candidate] : measured) ordered.push_back(std::move(candidate));
  return ordered;
}

}  // namespace kw
