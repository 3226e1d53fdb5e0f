#include "app/settings/NativeDataExportModel.h"

#include <optional>
#include <utility>

#include "app/design/BrannockPerform.h"
#include "store/NativeSettingsStore.h"
#include "support/async/Spawn.h"
#include "support/localization/Localization.h"

namespace kw {

std::vector<NativeDataExportModel::Row> NativeDataExportModel::rows(bool hasOfficial, bool developerUnlocked) {
  std::vector<Row> out{{NativeSettingsRow::dataExport, L("导出完整资料"), L("导出…")}};
  if (!hasOfficial || developerUnlocked) out.push_back({NativeSettingsRow::dataFolder, L("打开数据文件夹"), L("打开")});
  return out;
}

std::vector<std::string> NativeDataExportModel::footer(const JSONValue& result) {
  std::vector<std::string> lines;
  if (result.isNull()) return lines;
  if (result.text("status", "") == "preparing") lines.push_back(L("备份准备中，请再次点「导出」继续。"));
  const JSONValue* path = result.find("path");
  if (path && path->isString()) {
    const JSONValue* files = result.find("files");
    const std::size_t count = files && files->isArray() ? files->values().size() : 0;
    lines.push_back(L("已导出 %@ 个文件到 %@", {std::to_string(count), path->text()}));
  }
  return lines;
}

NativeDataExportModel::NativeDataExportModel(NativeSettingsStore& store, Executor& main, bool developerUnlocked)
    : store_(store), main_(main), developerUnlocked_(developerUnlocked) {}

NativeDataExportModel::~NativeDataExportModel() { liveness_.invalidate(); }

std::vector<NativeDataExportModel::Row> NativeDataExportModel::rows() const {
  return rows(store_.settingsReading().hasOfficial, developerUnlocked_);
}

void NativeDataExportModel::exportData() {
  // Not kept: the export finishes when the pane goes, only its footer is
  // lost.
  spawn(main_, flow(liveness_.token()));
}

Task<void> NativeDataExportModel::flow(LivenessToken alive) {
  if (!alive) co_return;
  NativePageCommands& commands = store_.pageCommands();
  auto choose = brannockPerform(commands, "data.chooseExport", {}, false);
  std::optional<JSONValue> choice = co_await choose;
  // A failed choice or a cancelled panel leaves everything as it was.
  if (!choice) co_return;
  const JSONValue* path = choice->find("path");
  if (!path || !path->isString() || path->text().empty()) co_return;
  auto run = brannockPerform(commands, "data.export", {{"destinationPath", *path}}, false);
  std::optional<JSONValue> answer = co_await run;
  if (!alive) co_return;
  result_ = answer ? std::move(*answer) : JSONValue();
  if (onChanged) onChanged();
}

}  // namespace kw
