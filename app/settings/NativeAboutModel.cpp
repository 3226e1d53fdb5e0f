#include "app/settings/NativeAboutModel.h"

#include <cstdint>
#include <utility>

#include "app/design/BrannockPerform.h"
#include "app/settings/NativeSettingsViewModel.h"
#include "app/surface/NativeRecordingState.h"
#include "support/localization/Localization.h"

namespace kw {

namespace {

Task<void> runDropping(NativePageCommands& commands, std::string name) {
  auto run = brannockPerform(commands, std::move(name), {}, false);
  co_await run;
}

// The answer, or null after a failure or a cancellation; a landing in a
// rebuilt or departed settings view changes nothing.
Task<void> readAppInfo(NativeSettingsViewModel* view, NativePageCommands& commands, LivenessToken alive,
                       std::int64_t generation) {
  auto run = brannockPerform(commands, "app.info", {}, false);
  std::optional<JSONValue> answer = co_await run;
  if (!alive || view->viewGeneration() != generation) co_return;
  view->setAppInfo(answer ? std::move(*answer) : JSONValue());
}

}  // namespace

// --- Update section ---

NativeSoftwareUpdateModel::Shown NativeSoftwareUpdateModel::shown(const NativeSettingsReading& reading,
                                                                  const std::optional<std::string>& version,
                                                                  const std::string& buildNumber) {
  Shown s;
  if (!version) {
    s.versionText = L("版本");
  } else {
    s.versionText = buildNumber.empty() ? L("版本 %@", {*version}) : L("版本 %@（%@）", {*version, buildNumber});
    s.versionTappable = !reading.sandboxed;
  }
  if (reading.updater == DistributionUpdater::steam) s.editionText = L("由 Steam 更新");
  if (reading.updater == DistributionUpdater::store) s.editionText = L("由 App Store 更新");
  s.canUpdate = canUpdate(reading.hasOfficial, reading.updater);
  if (!s.canUpdate) return s;
  static const JSONValue null;
  const JSONValue* found = reading.snapshot.find("updater");
  const JSONValue& updater = found ? *found : null;
  const std::string status = updater.text("status", "idle");
  s.statusLine = nativeUpdateStatus(status);
  s.availableVersion = updater.text("version", "");
  s.error = updater.text("error", "");
  s.installButton = status == "available";
  return s;
}

NativeSoftwareUpdateModel::NativeSoftwareUpdateModel(NativeSettingsStore& store, Executor& main)
    : store_(store), main_(main) {}

NativeSoftwareUpdateModel::~NativeSoftwareUpdateModel() { disappear(); }

void NativeSoftwareUpdateModel::appear() {
  disappear();
  const NativeSettingsReading reading = store_.settingsReading();
  if (!canUpdate(reading.hasOfficial, reading.updater)) return;
  appearance_ = spawn(main_, runDropping(store_.pageCommands(), "app.update.status"));
}

void NativeSoftwareUpdateModel::disappear() {
  if (appearance_) appearance_.cancel();
  appearance_ = {};
}

void NativeSoftwareUpdateModel::check() { spawn(main_, runDropping(store_.pageCommands(), "app.update.check")); }

void NativeSoftwareUpdateModel::install() { spawn(main_, runDropping(store_.pageCommands(), "app.update.install")); }

// --- About pane ---

std::optional<std::string> NativeAboutModel::version(const JSONValue& appInfo) {
  const JSONValue* found = appInfo.find("version");
  if (!found || !found->isString() || found->text().empty()) return std::nullopt;
  return found->text();
}

std::string NativeAboutModel::buildNumber(const JSONValue& appInfo) { return appInfo.text("buildNumber", ""); }

NativeAboutModel::NativeAboutModel(NativeSettingsViewModel& view)
    : view_(view), update_(view.store(), view.executor()) {}

NativeAboutModel::~NativeAboutModel() { disappear(); }

void NativeAboutModel::appear() {
  disappear();
  appearance_ = spawn(view_.executor(),
                      readAppInfo(&view_, view_.store().pageCommands(), view_.alive(), view_.viewGeneration()));
  update_.appear();
}

void NativeAboutModel::disappear() {
  if (appearance_) appearance_.cancel();
  appearance_ = {};
  update_.disappear();
}

std::optional<std::string> NativeAboutModel::version() const { return version(view_.appInfo()); }

std::string NativeAboutModel::buildNumber() const { return buildNumber(view_.appInfo()); }

NativeSoftwareUpdateModel::Shown NativeAboutModel::updateShown() const {
  return NativeSoftwareUpdateModel::shown(view_.reading(), version(), buildNumber());
}

bool NativeAboutModel::titleTappable() const { return !view_.reading().sandboxed && !version(); }

bool NativeAboutModel::developerShown() const {
  return !view_.reading().sandboxed && view_.developerUnlock().isUnlocked;
}

void NativeAboutModel::tap() {
  // The sandboxed edition has no tap target at all.
  if (view_.reading().sandboxed) return;
  view_.developerTap();
}

void NativeAboutModel::lock() { view_.developerLock(); }

void NativeAboutModel::openSheet(NativeSettingsSheet sheet) { view_.openSheet(sheet); }

}  // namespace kw
