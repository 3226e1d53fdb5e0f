#include "app/settings/NativePermissionsModel.h"

#include <optional>
#include <utility>

#include "app/design/BrannockPerform.h"
#include "store/NativeSettingsStore.h"
#include "support/localization/Localization.h"

namespace kw {

namespace {

const JSONValue& null() {
  static const JSONValue value;
  return value;
}

const JSONValue& member(const JSONValue& value, std::string_view key) {
  const JSONValue* found = value.find(key);
  return found ? *found : null();
}

struct Fixed {
  const char* id;
  NativeSettingsRow row;
  const char* title;
  const char* detail;
};

constexpr Fixed fixedRows[] = {
    {"screen", NativeSettingsRow::screenPermission, "屏幕录制", "自动记录需要读取屏幕内容。"},
    {"microphone", NativeSettingsRow::microphone, "麦克风", "按住说话时用于本地语音识别。"},
    {"accessibility", NativeSettingsRow::accessibility, "辅助功能", "全局语音快捷键需要监听按键。"},
};

}  // namespace

const JSONValue& NativePermissionsModel::report(const JSONValue& permissions, const JSONValue& snapshot) {
  return permissions.isNull() ? member(snapshot, "permissions") : permissions;
}

const JSONValue& NativePermissionsModel::item(const JSONValue& report, std::string_view id) {
  const JSONValue& items = member(report, "items");
  if (items.isObject() && !items.dictionary().empty()) return member(items, id);
  return member(report, id);
}

std::vector<NativePermissionsModel::Row> NativePermissionsModel::rows(const JSONValue& report) {
  std::vector<Row> out;
  for (const Fixed& fixed : fixedRows) {
    const JSONValue& it = item(report, fixed.id);
    // A bare flag stands for the item's "granted".
    const bool granted = it.isBool() ? *it.boolean() : it.flag("granted", false);
    const bool notRequired = it.text("status", "") == "not-required";
    Row row{fixed.id, fixed.row, L(fixed.title), L(fixed.detail), State::missing, {}};
    if (granted) {
      row.state = State::granted;
      row.label = L("已允许");
    } else if (notRequired) {
      row.state = State::notRequired;
      row.label = L("无需授权");
    } else {
      row.label = L("未允许");
    }
    out.push_back(std::move(row));
  }
  return out;
}

bool NativePermissionsModel::restartFooter(const JSONValue& report) {
  for (const Fixed& fixed : fixedRows) {
    if (item(report, fixed.id).flag("requiresRestart", false)) return true;
  }
  return false;
}

NativePermissionsModel::NativePermissionsModel(NativeSettingsStore& store, Executor& main)
    : store_(store), main_(main) {}

NativePermissionsModel::~NativePermissionsModel() {
  liveness_.invalidate();
  if (appearance_) appearance_.cancel();
}

void NativePermissionsModel::appear() {
  if (appearance_) appearance_.cancel();
  appearance_ = spawn(main_, read(liveness_.token()));
}

void NativePermissionsModel::disappear() {
  if (appearance_) appearance_.cancel();
  appearance_ = {};
}

void NativePermissionsModel::refresh() { spawn(main_, read(liveness_.token())); }

std::vector<NativePermissionsModel::Row> NativePermissionsModel::rows() const {
  return rows(report(permissions_, store_.settingsReading().snapshot));
}

bool NativePermissionsModel::restartFooter() const {
  return restartFooter(report(permissions_, store_.settingsReading().snapshot));
}

// Runs after this model may have gone: nothing of it is touched before the
// token says it still lives.
Task<void> NativePermissionsModel::read(LivenessToken alive) {
  if (!alive) co_return;
  NativePageCommands& commands = store_.pageCommands();
  auto run = brannockPerform(commands, "permissions.get", {}, false);
  std::optional<JSONValue> answer = co_await run;
  if (!alive) co_return;
  permissions_ = answer ? std::move(*answer) : JSONValue();
  if (onChanged) onChanged();
}

}  // namespace kw
