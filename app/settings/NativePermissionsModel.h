#pragma once

#include <functional>
#include <string>
#include <vector>

#include "store/navigation/NativeSettingsRow.h"
#include "support/async/Liveness.h"
#include "support/async/Spawn.h"
#include "support/json/JSONValue.h"

namespace kw {

class Executor;
class NativeSettingsStore;

// The general pane's system permissions: one row per permission the
// program uses, from the last permission report it read itself or, until
// one arrived (or after a failed read), the report in the store's
// snapshot. The report is read again on every trigger (the section shown,
// the application activated, any window becoming the focus window), each
// read on its own; the last answer to land wins. Main executor only.
class NativePermissionsModel {
 public:
  enum class State { granted, notRequired, missing };

  struct Row {
    // "screen", "microphone", "accessibility": also the guide's kind.
    std::string id;
    NativeSettingsRow row = NativeSettingsRow::screenPermission;
    std::string title;
    std::string detail;
    State state = State::missing;
    // "已允许", "无需授权" or "未允许", in the interface language.
    std::string label;
    friend bool operator==(const Row&, const Row&) = default;
  };

  // The report in use: `permissions` unless null, else the snapshot's
  // "permissions" member.
  static const JSONValue& report(const JSONValue& permissions, const JSONValue& snapshot);
  // An item: from "items" when that object has any member, else from the
  // report's top level; null when absent.
  static const JSONValue& item(const JSONValue& report, std::string_view id);
  static std::vector<Row> rows(const JSONValue& report);
  // Some item says a granted permission needs the program restarted.
  static bool restartFooter(const JSONValue& report);

  NativePermissionsModel(NativeSettingsStore& store, Executor& main);
  ~NativePermissionsModel();
  NativePermissionsModel(const NativePermissionsModel&) = delete;
  NativePermissionsModel& operator=(const NativePermissionsModel&) = delete;

  // Told of every change of `permissions`.
  std::function<void()> onChanged;

  // The section is shown: a read tied to its appearance.
  void appear();
  // It went off screen: that read is cancelled.
  void disappear();
  // Activation or a new focus window: a read of its own.
  void refresh();

  const JSONValue& permissions() const noexcept { return permissions_; }
  std::vector<Row> rows() const;
  bool restartFooter() const;

 private:
  Task<void> read(LivenessToken alive);

  NativeSettingsStore& store_;
  Executor& main_;
  JSONValue permissions_;
  TaskHandle<void> appearance_;
  Liveness liveness_;
};

}  // namespace kw
