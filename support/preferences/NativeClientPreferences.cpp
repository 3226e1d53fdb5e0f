#include "support/preferences/NativeClientPreferences.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <initializer_list>
#include <string_view>
#include <system_error>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "support/base/NativeError.h"
#include "support/base/UUID.h"
#include "support/files/AtomicWrite.h"
#include "support/files/CheckedFile.h"
#include "support/files/PrivateDirectories.h"
#include "support/json/JSON.h"
#include "support/preferences/SettingsKeys.h"
#include "support/text/Text.h"

namespace kw {

namespace {

using KeySet = std::set<std::string, std::less<>>;

bool isStringIn(const JSONValue& value, std::initializer_list<std::string_view> allowed) {
  const std::string* s = value.string();
  return s && text::isOneOf(*s, allowed);
}

// A finite number in [lo, hi]; NaN fails every comparison and so the range.
bool isNumberIn(const JSONValue& value, double lo, double hi) {
  std::optional<double> d = value.number();
  return d && std::isfinite(*d) && *d >= lo && *d <= hi;
}

bool isNumberAmong(const JSONValue& value, std::initializer_list<double> allowed) {
  std::optional<double> d = value.number();
  if (!d) return false;
  for (double a : allowed) {
    if (*d == a) return true;
  }
  return false;
}

bool isDayText(const std::string& text) {
  if (text.size() < 5 || text.size() > 32) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || c == '-')) return false;
  }
  return true;
}

bool isShortName(const JSONValue* value) {
  const std::string* s = value ? value->string() : nullptr;
  return s && !s->empty() && s->size() <= 255;
}

// Bundle ids compare ignoring case, the way a user sees them: full Unicode
// lower-casing, then canonical equivalence.
std::string foldedBundleID(const std::string& id) {
  std::string lowered;
  icu::UnicodeString::fromUTF8(id).toLower(icu::Locale::getRoot()).toUTF8String(lowered);
  return text::nfc(lowered);
}

bool isValidExcludedApplications(const JSONValue& value) {
  const JSONValue::Array* items = value.array();
  if (!items || items->size() > 100) return false;
  std::set<std::string> seen;
  for (const JSONValue& item : *items) {
    const JSONValue::Object* members = item.object();
    if (!members || members->size() != 2) return false;
    const JSONValue* bundleID = item.find("bundleID");
    const JSONValue* name = item.find("name");
    if (!isShortName(bundleID) || !isShortName(name)) return false;
    if (!seen.insert(foldedBundleID(bundleID->text())).second) return false;
  }
  return true;
}

bool isValidDebugMember(std::string_view key, const JSONValue& value) {
  if (key == settingsKey::activitySamplingEnabled) return value.isBool();
  if (key == settingsKey::activitySamplingIntervalSeconds) return isNumberIn(value, 30, 1800);
  if (key == settingsKey::activityAutoOrganizeIntervalMinutes) return isNumberAmong(value, {15, 30});
  if (key == settingsKey::activitySamplingArtifactMode) return isStringIn(value, {"none", "ephemeral", "standard"});
  if (key == settingsKey::activitySamplingArtifactRetentionDays) return isNumberAmong(value, {1, 3, 7, 30});
  if (key == settingsKey::activitySamplingMinTextDeltaRatio) return isNumberIn(value, 0, 1);
  return false;
}

bool isValidDebug(const JSONValue& value) {
  const JSONValue::Object* members = value.object();
  if (!members) return false;
  for (const auto& [key, member] : *members) {
    if (!isValidDebugMember(key, member)) return false;
  }
  return true;
}

bool isValidMember(std::string_view key, const JSONValue& value) {
  if (key == settingsKey::analyticsInstallId) return value.isString() && isUUIDText(value.text());
  if (key == settingsKey::analyticsLastActiveDay) return value.isString() && isDayText(value.text());
  if (key == settingsKey::debug) return isValidDebug(value);
  if (text::isOneOf(key, {settingsKey::voiceLanguage, settingsKey::localWhisperBinaryPath,
                          settingsKey::localWhisperModelPath, settingsKey::localWhisperExtraArgs})) {
    return value.isString();
  }
  if (key == settingsKey::captureExcludedApplications) return isValidExcludedApplications(value);
  // The bound is the start of the year 10000, which a date text cannot show.
  if (key == settingsKey::quietUntil) {
    std::optional<double> d = value.number();
    return d && std::isfinite(*d) && *d >= 0 && *d < 253402300800.0;
  }
  if (key == settingsKey::voiceTimeoutMs) return isNumberIn(value, 15000, 300000);
  if (key == settingsKey::scale) return isNumberIn(value, 0.25, 1);
  if (key == settingsKey::ttsVolume) return isNumberIn(value, 0, 1);
  if (key == settingsKey::speechOutputMode) return isStringIn(value, {"tts", "placeholder"});
  if (key == settingsKey::voiceHotkey) {
    return isStringIn(value, {"right-option", "right-cmd", "right-control", "right-shift", "left-option", "left-cmd",
                              "left-control", "left-shift", "caps-lock"});
  }
  // Every other local key is a switch; a number never stands in for a bool.
  return value.isBool();
}

enum class ReadOutcome { object, missing, refused };

// A second hard link is accepted: tools that hard-link copies of a profile
// (cp -al, deduplicators) leave the file so, and refusing it would drop every
// local setting and fail every later save. Writing replaces the name by
// rename and never goes through the link. Symbolic links stay refused.
ReadOutcome readFile(const std::filesystem::path& url, JSONValue::Object& members) {
  std::error_code error;
  std::optional<std::string> bytes =
      readCheckedFile(url, NativeClientPreferences::maxFileBytes, error, HardLinks::accept);
  if (!bytes) return error == std::errc::no_such_file_or_directory ? ReadOutcome::missing : ReadOutcome::refused;
  std::optional<JSONValue> value = tryParseJSON(*bytes);
  if (!value || !value->isObject()) return ReadOutcome::refused;
  members = std::move(*value->mutableObject());
  return ReadOutcome::object;
}

}  // namespace

const KeySet& NativeClientPreferences::keys() {
  static const KeySet set = {
      settingsKey::captureExcludedApplications,
      settingsKey::quietUntil,
      settingsKey::quietAutomaticEnabled,
      settingsKey::musicListeningEnabled,
      settingsKey::debug,
      settingsKey::scale,
      settingsKey::ttsVolume,
      settingsKey::brannockVisible,
      settingsKey::openWorkspaceOnLaunch,
      settingsKey::alwaysOnTop,
      settingsKey::followMouse,
      settingsKey::motionSystemEnabled,
      settingsKey::voiceHotkeyEnabled,
      settingsKey::speechOutputMode,
      settingsKey::voiceHotkey,
      settingsKey::voiceLanguage,
      settingsKey::voiceTimeoutMs,
      settingsKey::localWhisperBinaryPath,
      settingsKey::localWhisperModelPath,
      settingsKey::localWhisperExtraArgs,
  };
  return set;
}

const KeySet& NativeClientPreferences::analyticsKeys() {
  static const KeySet set = {settingsKey::analyticsInstallId, settingsKey::analyticsLastActiveDay};
  return set;
}

void NativeClientPreferences::validate(const Object& preferences) {
  for (const auto& [key, value] : preferences) {
    if (!keys().count(key) && !analyticsKeys().count(key)) throw NativeError("invalid_local_preferences");
    if (!isValidMember(key, value)) throw NativeError("invalid_local_preferences");
  }
}

std::optional<NativeClientPreferences::Object> NativeClientPreferences::readObject(const std::filesystem::path& url) {
  Object members;
  if (readFile(url, members) != ReadOutcome::object) return std::nullopt;
  return members;
}

NativeClientPreferences::Object NativeClientPreferences::analyticsFields(const std::filesystem::path& url) {
  Object result;
  std::optional<Object> members = readObject(url);
  if (!members) return result;
  for (auto& [key, value] : *members) {
    if (analyticsKeys().count(key)) result.emplace(key, std::move(value));
  }
  return result;
}

bool NativeClientPreferences::saveAnalyticsFields(const Object& fields, const std::filesystem::path& url) {
  Object members;
  // A name that exists in any form (a dangling link too) counts as a file
  // that is there; it is then read by the checked rule, which refuses links.
  struct stat st {};
  bool exists = ::lstat(url.c_str(), &st) == 0;
  if (exists && readFile(url, members) != ReadOutcome::object) return false;
  for (const auto& [key, value] : fields) {
    if (analyticsKeys().count(key)) members.insert_or_assign(key, value);
  }
  try {
    std::error_code error;
    createPrivateDirectories(url.parent_path(), error);
    if (error) return false;
    atomicWrite(url, writeJSON(JSONValue(std::move(members))));
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

}  // namespace kw
