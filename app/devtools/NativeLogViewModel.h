#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/async/Liveness.h"
#include "support/async/Task.h"
#include "support/json/JSONValue.h"

namespace kw {

class Executor;
class NativeDeveloperStore;

// One record of a section, with an identity made anew each time the
// document is loaded, so the views' open details close again.
struct DiagnosticRow {
  std::string id;
  JSONValue value;
};

// The diagnostics document on screen and its two sections' records, newest
// first (the store gives them oldest first).
struct DiagnosticSnapshot {
  JSONValue value;
  std::vector<DiagnosticRow> client;
  std::vector<DiagnosticRow> backend;

  DiagnosticSnapshot() = default;
  explicit DiagnosticSnapshot(JSONValue document);
};

// The localized title of a log level ("WARN" gives that of "warn"); any
// other label comes back unchanged.
std::string nativeLogLevelTitle(std::string_view label);

// The log and diagnostics viewer: one level and correlation id over the
// local runtime log and the backend's diagnostics, refreshed without
// overlap, with export, clear and the log file's reveal. Main executor only.
class NativeLogViewModel {
 public:
  static constexpr std::string_view levels[] = {"all", "debug", "info", "warn", "error"};

  // What a record shows above its details.
  struct Record {
    std::string event;
    // Time, level title and code, those present, joined with " · ".
    std::string meta;
    // "operationId", else "requestId"; none when neither is text.
    std::optional<std::string> relatedID;
    friend bool operator==(const Record&, const Record&) = default;
  };
  static Record record(const JSONValue& value);

  struct Section {
    std::string title;
    // The issue line; none without an issue code.
    std::optional<std::string> issue;
    const std::vector<DiagnosticRow>* rows = nullptr;
    // The truncation note; none unless the page says truncated: true.
    std::optional<std::string> truncated;
  };

  // `initial` is a diagnostics document or null.
  NativeLogViewModel(NativeDeveloperStore& store, Executor& main, JSONValue initial = JSONValue());
  ~NativeLogViewModel();
  NativeLogViewModel(const NativeLogViewModel&) = delete;
  NativeLogViewModel& operator=(const NativeLogViewModel&) = delete;

  // Told of every change of what the page shows.
  std::function<void()> onChanged;

  // The page is shown: loads once while nothing has been loaded.
  void appear();
  // A level chosen in the picker reloads.
  void setLevel(std::string level);
  // Typing changes the field only; Return reloads.
  void setCorrelationID(std::string id);
  void submitCorrelation();
  void refreshPressed();
  // A record's related-id button: that id, then a reload.
  void showRelated(const std::string& id);
  // Writes the document on screen to a file the user picks.
  void exportPressed();
  // The clear button only asks; the confirmation's action clears.
  void askClear();
  void dismissClear();
  void confirmClear();
  void revealLogFile();

  // Loads the document for the current filters; a call while one runs
  // returns at once.
  Task<void> refresh();

  const std::string& level() const noexcept { return level_; }
  const std::string& correlationID() const noexcept { return correlationID_; }
  const DiagnosticSnapshot& snapshot() const noexcept { return snapshot_; }
  bool busy() const noexcept { return busy_; }
  const std::string& message() const noexcept { return message_; }
  bool confirmingClear() const noexcept { return confirmingClear_; }
  bool exportEnabled() const noexcept { return !busy_ && !snapshot_.value.isNull(); }
  Section clientSection() const;
  Section serviceSection() const;

 private:
  void start(Task<void> (NativeLogViewModel::*flow)(LivenessToken));
  Task<void> refreshFlow(LivenessToken alive);
  Task<void> exportFlow(LivenessToken alive);
  Task<void> clearFlow(LivenessToken alive);
  void changed();

  NativeDeveloperStore& store_;
  Executor& main_;
  std::string level_;
  std::string correlationID_;
  DiagnosticSnapshot snapshot_;
  bool busy_ = false;
  std::string message_;
  bool confirmingClear_ = false;
  Liveness liveness_;
};

}  // namespace kw
