#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/WindowSource.h"
#include "support/json/JSONValue.h"

namespace kw {

class NativeSettingsViewModel;

// "Apps she won't read": the user's own list of applications whose windows
// screen observation never reads, kept as the local preference
// "captureExcludedApplications" ([{"bundleID", "name"}], in the order
// added), and the running applications offered for it. Every change writes
// the whole list, computed from the settings as they are at that moment;
// the rows and the offers follow the store's published settings, so a
// refused list (more than 100 entries, a duplicate id) leaves the stored
// one on screen. Main executor only.
class NativeCapturePrivacyModel {
 public:
  struct Row {
    std::string id;
    std::string name;
    friend bool operator==(const Row&, const Row&) = default;
  };

  // The stored entries' "bundleID" strings in list order, exactly as
  // stored; entries without one are skipped.
  static std::vector<std::string> selectedIDs(const JSONValue& settings);
  // One row per selected id: the name of the first entry of exactly that
  // id when it is a string, else the id.
  static std::vector<Row> rows(const JSONValue& settings);
  // The applications worth offering from a window list: not this process,
  // with an id, the first of each id ignoring case, sorted by name (none
  // counting as empty) in code-point order, stably.
  static std::vector<platform::RunningApplication> running(std::vector<platform::RunningApplication> windows,
                                                           std::int32_t ownPID);
  // Offered unless its id, ignoring case, is already in the list.
  static bool offered(const platform::RunningApplication& application, const JSONValue& settings);
  // The stored list with the application appended, and without every
  // entry of exactly this id; other elements are carried over unchanged.
  static JSONValue::Array added(const JSONValue& settings, const platform::RunningApplication& application);
  static JSONValue::Array removed(const JSONValue& settings, const std::string& id);

  // `windows` may be null (no desktop to ask); it outlives the model.
  NativeCapturePrivacyModel(NativeSettingsViewModel& window, platform::WindowSource* windows, std::int32_t ownPID);

  // The add menu's offers, in order; empty until the first refresh.
  std::vector<platform::RunningApplication> offers() const;
  // Reads the running applications again.
  void refreshRunning();
  // The offered application of this id (as listed); nothing when it is
  // no longer offered.
  void add(const std::string& id);
  void remove(const std::string& id);
  // Starts one patch with the whole list and returns at once.
  void save(JSONValue::Array list);

 private:
  JSONValue settings() const;

  NativeSettingsViewModel& window_;
  platform::WindowSource* windows_;
  std::int32_t ownPID_;
  std::vector<platform::RunningApplication> running_;
};

}  // namespace kw
