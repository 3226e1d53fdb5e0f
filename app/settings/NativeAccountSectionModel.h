#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "store/NativeSettingsStore.h"
#include "support/async/Executor.h"
#include "support/async/Liveness.h"
#include "support/async/Task.h"

namespace kw {

// The hosted account's section of the account and devices pane: who is
// signed in (from the store's "cloud" snapshot), the last refresh failure,
// sign-out and account deletion with their confirmations, and the support
// id. Its state (the two confirmations, the deletion run and its notices)
// lives as long as the section; a new section starts afresh. Commands go
// through the page command helper. Main executor only; the store outlives
// it.
class NativeAccountSectionModel {
 public:
  NativeAccountSectionModel(NativeSettingsStore& store, Executor& main);
  ~NativeAccountSectionModel();
  NativeAccountSectionModel(const NativeAccountSectionModel&) = delete;
  NativeAccountSectionModel& operator=(const NativeAccountSectionModel&) = delete;

  void setOnChanged(std::function<void()> changed) { onChanged_ = std::move(changed); }

  // "signIn" while signed out; "identity", "lastError" (only when there is
  // one) and "operations" while signed in.
  std::vector<std::string> items() const;
  // The value of the "已登录" row: the address, else the user id; empty:
  // the plain "已登录" alone.
  std::string identity() const;
  // Shown as it is, never looked up.
  std::string lastError() const;
  // The user id, offered for copying; empty: no copy row.
  std::string supportID() const { return cloudText("userId"); }

  bool confirmLogout() const noexcept { return confirmLogout_; }
  bool confirmDeletion() const noexcept { return confirmDeletion_; }
  bool deletionBusy() const noexcept { return deletionBusy_; }
  bool deletionSucceeded() const noexcept { return deletionSucceeded_; }
  // The store's message when the last deletion run failed (a catalog key
  // or a message already in the user's language).
  const std::optional<std::string>& deletionError() const noexcept { return deletionError_; }

  // "退出登录" and "删除账号…": their confirmations (not while deleting).
  void requestLogout();
  void requestDeletionConfirmation();
  // A dialog's "取消".
  void dismissDialogs();
  // The sign-out dialog's "退出登录": sent in a task of its own, result
  // unread; the section follows the account state the store publishes.
  void confirmLogoutAction();
  // The deletion dialog's "删除账号".
  void confirmDeletionAction();
  // The deletion: the request, then a sign-out when it was accepted. A run
  // while one runs, or once signed out, sends nothing.
  Task<void> requestDeletion();

 private:
  std::string cloudText(std::string_view member) const;
  bool signedIn() const;
  void changed();

  NativeSettingsStore& store_;
  Executor& main_;
  std::function<void()> onChanged_;
  bool confirmLogout_ = false;
  bool confirmDeletion_ = false;
  bool deletionBusy_ = false;
  bool deletionSucceeded_ = false;
  std::optional<std::string> deletionError_;
  Liveness liveness_;
};

}  // namespace kw
