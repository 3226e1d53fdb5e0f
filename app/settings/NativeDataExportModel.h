#pragma once

#include <functional>
#include <string>
#include <vector>

#include "store/navigation/NativeSettingsRow.h"
#include "support/async/Liveness.h"
#include "support/async/Task.h"
#include "support/json/JSONValue.h"

namespace kw {

class Executor;
class NativeSettingsStore;

// The general pane's data section: exporting the whole profile as a
// package into a folder the user picks, in two commands (the host's folder
// choice, then the store's exporter), and, in builds without the maker's
// integration or with developer tools unlocked, opening the data folder.
// The footer tells the outcome of the last export. Main executor only.
class NativeDataExportModel {
 public:
  struct Row {
    NativeSettingsRow row = NativeSettingsRow::dataExport;
    std::string title;
    std::string button;
    friend bool operator==(const Row&, const Row&) = default;
  };

  static std::vector<Row> rows(bool hasOfficial, bool developerUnlocked);
  // The footer's lines for an export answer (none for null): the
  // "preparing" line, then the count of "files" and the "path".
  static std::vector<std::string> footer(const JSONValue& result);

  // `developerUnlocked` as it was when the pane was built.
  NativeDataExportModel(NativeSettingsStore& store, Executor& main, bool developerUnlocked);
  ~NativeDataExportModel();
  NativeDataExportModel(const NativeDataExportModel&) = delete;
  NativeDataExportModel& operator=(const NativeDataExportModel&) = delete;

  // Told of every change of `result`.
  std::function<void()> onChanged;

  // "Export…": asks for a folder, then exports into it. Each press runs a
  // flow of its own; nothing is disabled meanwhile.
  void exportData();

  const JSONValue& result() const noexcept { return result_; }
  std::vector<Row> rows() const;
  std::vector<std::string> footer() const { return footer(result_); }

 private:
  Task<void> flow(LivenessToken alive);

  NativeSettingsStore& store_;
  Executor& main_;
  bool developerUnlocked_;
  JSONValue result_;
  Liveness liveness_;
};

}  // namespace kw
