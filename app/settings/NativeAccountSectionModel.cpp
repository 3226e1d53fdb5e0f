#include "app/settings/NativeAccountSectionModel.h"

#include "app/design/BrannockPerform.h"
#include "support/async/Spawn.h"

namespace kw {

NativeAccountSectionModel::NativeAccountSectionModel(NativeSettingsStore& store, Executor& main)
    : store_(store), main_(main) {}

NativeAccountSectionModel::~NativeAccountSectionModel() { liveness_.invalidate(); }

std::string NativeAccountSectionModel::cloudText(std::string_view member) const {
  const NativeSettingsReading reading = store_.settingsReading();
  const JSONValue* cloud = reading.snapshot.find("cloud");
  return cloud ? cloud->text(member, "") : std::string();
}

bool NativeAccountSectionModel::signedIn() const { return cloudText("session") == "signedIn"; }

std::vector<std::string> NativeAccountSectionModel::items() const {
  if (!signedIn()) return {"signIn"};
  std::vector<std::string> items{"identity"};
  if (!lastError().empty()) items.emplace_back("lastError");
  items.emplace_back("operations");
  return items;
}

std::string NativeAccountSectionModel::identity() const {
  std::string email = cloudText("email");
  return email.empty() ? cloudText("userId") : email;
}

std::string NativeAccountSectionModel::lastError() const { return cloudText("lastError"); }

void NativeAccountSectionModel::requestLogout() {
  if (deletionBusy_) return;
  confirmLogout_ = true;
  changed();
}

void NativeAccountSectionModel::requestDeletionConfirmation() {
  if (deletionBusy_) return;
  confirmDeletion_ = true;
  changed();
}

void NativeAccountSectionModel::dismissDialogs() {
  if (!confirmLogout_ && !confirmDeletion_) return;
  confirmLogout_ = false;
  confirmDeletion_ = false;
  changed();
}

void NativeAccountSectionModel::confirmLogoutAction() {
  if (!confirmLogout_) return;
  dismissDialogs();
  // Not kept: the sign-out finishes even when the section goes.
  auto signingOut = [](NativeSettingsStore& store) -> Task<void> {
    auto call = brannockPerform(store.pageCommands(), "cloud.logout", {}, true);
    co_await call;
  };
  spawn(main_, signingOut(store_));
}

void NativeAccountSectionModel::confirmDeletionAction() {
  if (!confirmDeletion_) return;
  dismissDialogs();
  spawn(main_, requestDeletion());
}

Task<void> NativeAccountSectionModel::requestDeletion() {
  if (deletionBusy_) co_return;
  // The session may have ended while the dialog was up.
  if (!signedIn()) co_return;
  deletionBusy_ = true;
  deletionSucceeded_ = false;
  deletionError_.reset();
  changed();
  NativeSettingsStore& store = store_;
  const LivenessToken alive = liveness_.token();
  auto requesting = brannockPerform(store.pageCommands(), "cloud.requestAccountDeletion", {}, false);
  const std::optional<JSONValue> accepted = co_await requesting;
  if (!accepted) {
    if (!alive) co_return;
    deletionError_ = store.settingsReading().error;
    deletionBusy_ = false;
    changed();
    co_return;
  }
  // Accepted: the sign-out follows even when the section has gone.
  auto signingOut = brannockPerform(store.pageCommands(), "cloud.logout", {}, true);
  const std::optional<JSONValue> signedOut = co_await signingOut;
  if (!alive) co_return;
  deletionSucceeded_ = true;
  if (!signedOut) deletionError_ = store.settingsReading().error;
  deletionBusy_ = false;
  changed();
}

void NativeAccountSectionModel::changed() {
  if (onChanged_) onChanged_();
}

}  // namespace kw
