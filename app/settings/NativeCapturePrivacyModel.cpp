#include "app/settings/NativeCapturePrivacyModel.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <set>
#include <utility>

#include "app/settings/NativeSettingsViewModel.h"
#include "support/preferences/SettingsKeys.h"

namespace kw {

namespace {

// As the preferences compare ids: full Unicode lower-casing, root locale.
std::string lowered(const std::string& text) {
  std::string out;
  icu::UnicodeString::fromUTF8(text).toLower(icu::Locale::getRoot()).toUTF8String(out);
  return out;
}

JSONValue::Array stored(const JSONValue& settings) {
  const JSONValue* list = settings.find(settingsKey::captureExcludedApplications);
  if (list == nullptr || !list->isArray()) return {};
  return *list->array();
}

const std::string* idOf(const JSONValue& entry) {
  const JSONValue* id = entry.find("bundleID");
  return id != nullptr && id->isString() ? &id->text() : nullptr;
}

}  // namespace

std::vector<std::string> NativeCapturePrivacyModel::selectedIDs(const JSONValue& settings) {
  std::vector<std::string> ids;
  for (const JSONValue& entry : stored(settings)) {
    if (const std::string* id = idOf(entry)) ids.push_back(*id);
  }
  return ids;
}

std::vector<NativeCapturePrivacyModel::Row> NativeCapturePrivacyModel::rows(const JSONValue& settings) {
  const JSONValue::Array list = stored(settings);
  std::vector<Row> out;
  for (const std::string& id : selectedIDs(settings)) {
    Row row{id, id};
    for (const JSONValue& entry : list) {
      const std::string* entryID = idOf(entry);
      if (entryID == nullptr || *entryID != id) continue;
      const JSONValue* name = entry.find("name");
      if (name != nullptr && name->isString()) row.name = name->text();
      break;
    }
    out.push_back(std::move(row));
  }
  return out;
}

std::vector<platform::RunningApplication> NativeCapturePrivacyModel::running(
    std::vector<platform::RunningApplication> windows, std::int32_t ownPID) {
  std::vector<platform::RunningApplication> result;
  std::set<std::string> seen;
  for (platform::RunningApplication& application : windows) {
    if (application.pid == ownPID || application.id.empty()) continue;
    if (!seen.insert(lowered(application.id)).second) continue;
    result.push_back(std::move(application));
  }
  std::stable_sort(result.begin(), result.end(), [](const auto& a, const auto& b) {
    return a.name.value_or(std::string()) < b.name.value_or(std::string());
  });
  return result;
}

bool NativeCapturePrivacyModel::offered(const platform::RunningApplication& application, const JSONValue& settings) {
  if (application.id.empty()) return false;
  const std::string id = lowered(application.id);
  for (const std::string& selected : selectedIDs(settings)) {
    if (lowered(selected) == id) return false;
  }
  return true;
}

JSONValue::Array NativeCapturePrivacyModel::added(const JSONValue& settings,
                                                  const platform::RunningApplication& application) {
  JSONValue::Array list = stored(settings);
  list.push_back(JSONValue::object({{"bundleID", JSONValue(application.id)},
                                    {"name", JSONValue(application.name.value_or(application.id))}}));
  return list;
}

JSONValue::Array NativeCapturePrivacyModel::removed(const JSONValue& settings, const std::string& id) {
  JSONValue::Array list = stored(settings);
  std::erase_if(list, [&](const JSONValue& entry) {
    const std::string* entryID = idOf(entry);
    return entryID != nullptr && *entryID == id;
  });
  return list;
}

NativeCapturePrivacyModel::NativeCapturePrivacyModel(NativeSettingsViewModel& window, platform::WindowSource* windows,
                                                     std::int32_t ownPID)
    : window_(window), windows_(windows), ownPID_(ownPID) {}

JSONValue NativeCapturePrivacyModel::settings() const { return window_.store().settingsReading().settings; }

std::vector<platform::RunningApplication> NativeCapturePrivacyModel::offers() const {
  const JSONValue current = window_.reading().settings;
  std::vector<platform::RunningApplication> out;
  for (const platform::RunningApplication& application : running_) {
    if (offered(application, current)) out.push_back(application);
  }
  return out;
}

void NativeCapturePrivacyModel::refreshRunning() {
  running_ = windows_ ? running(windows_->runningApplications(), ownPID_) : std::vector<platform::RunningApplication>{};
}

void NativeCapturePrivacyModel::add(const std::string& id) {
  const JSONValue current = settings();
  for (const platform::RunningApplication& application : running_) {
    if (application.id == id && offered(application, current)) {
      save(added(current, application));
      return;
    }
  }
}

void NativeCapturePrivacyModel::remove(const std::string& id) { save(removed(settings(), id)); }

void NativeCapturePrivacyModel::save(JSONValue::Array list) {
  window_.write(JSONValue::Object{{settingsKey::captureExcludedApplications, JSONValue(std::move(list))}});
}

}  // namespace kw
