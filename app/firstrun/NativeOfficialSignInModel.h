#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "store/NativeConnectionStore.h"
#include "support/async/Executor.h"
#include "support/async/Liveness.h"
#include "support/async/Task.h"
#include "support/base/ObserverList.h"
#include "support/json/Published.h"

namespace kw {

// The card that signs in to the maker's hosted service, by an e-mail code
// or, on a Steam edition, with the Steam identity, and then binds the
// profile to it. Every step is a "cloud." store command; the account is
// read only from the store's "cloud" snapshot. `firstRun`: the card of the
// connect step, in the first-run frame, which also connects by itself
// once the account is signed in; otherwise the plain column of the
// connection page and the settings. Main executor only; the store
// outlives the model.
class NativeOfficialSignInModel {
 public:
  NativeOfficialSignInModel(NativeConnectionStore& store, Executor& main, bool firstRun);
  ~NativeOfficialSignInModel();
  NativeOfficialSignInModel(const NativeOfficialSignInModel&) = delete;
  NativeOfficialSignInModel& operator=(const NativeOfficialSignInModel&) = delete;

  // Sent before the card's own state changes (the store has its signal).
  [[nodiscard]] ObserverSubscription onWillChange(std::function<void()> observer) const {
    return willChange_.subscribe(std::move(observer));
  }

  // --- Card state ---
  bool firstRun() const noexcept { return firstRun_; }
  const std::string& email() const noexcept { return email_; }
  const std::string& otp() const noexcept { return otp_; }
  // A code was requested from this card; never cleared while it lives.
  bool sent() const noexcept { return sent_; }
  bool submitting() const noexcept { return submitting_; }
  // Typed text is kept and sent exactly as it stands.
  void setEmail(std::string text);
  void setOtp(std::string text);
  // The connect step's import choice: whether it is on, and the action of
  // the legacy link (empty: no link).
  void setImportLink(bool wantsImport, std::function<void()> requestImport);
  bool wantsImport() const noexcept { return wantsImport_; }
  bool showsLegacyLink() const { return static_cast<bool>(requestImport_); }

  // --- Derived values ---
  bool steamForm() const;
  bool signedIn() const;
  bool confirming() const;
  bool busy() const;
  bool canSubmit() const;
  // "使用 Steam 登录", "确认登录" or "发送验证码", localized.
  std::string title() const;
  // The code field shows.
  bool showsCode() const { return confirming(); }

  // The first-run shape.
  static std::vector<std::string> speech();
  bool hasCard() const { return !steamForm(); }
  std::optional<std::string> errorLine() const;
  bool primaryEnabled() const { return !busy() && canSubmit(); }
  bool primaryShowsProgress() const { return busy(); }
  // The note under the Steam button.
  static std::string steamNote();

  // The plain shape.
  // The signed-in address, or "已登录" when the snapshot has none.
  std::string signedInText() const;
  bool connectEnabled() const;
  bool plainButtonEnabled() const;
  bool plainButtonProminent() const { return steamForm() || confirming(); }

  // --- Lifecycle and actions ---
  // The card came on screen: the address is taken from the account, and
  // the first-run card's watcher looks at the account once.
  void appear();
  void disappear();
  // The primary button, the frame's retry and the plain shape's button.
  void pressSubmit();
  // The plain shape's "连接官方 Cloud", which skips the submit's guard.
  void pressConnect();

  Task<void> submit();

 private:
  NativeConnectionReading reading() const { return store_.connectionReading(); }
  bool signedIn(const NativeConnectionReading& r) const;
  bool confirming(const NativeConnectionReading& r) const;
  bool busy(const NativeConnectionReading& r) const;
  bool canSubmit(const NativeConnectionReading& r) const;
  template <class Edit>
  void change(Edit&& edit) {
    willChange_.send();
    edit();
  }
  void setSubmitting(bool value);
  void scheduleFollow();
  void watchSignIn();
  Task<void> submit(LivenessToken alive);

  NativeConnectionStore& store_;
  Executor& main_;
  const bool firstRun_;
  mutable WillChangeSignal willChange_;

  std::string email_;
  std::string otp_;
  bool sent_ = false;
  bool submitting_ = false;
  bool wantsImport_ = false;
  std::function<void()> requestImport_;

  bool visible_ = false;
  bool followPosted_ = false;
  bool signedInSeen_ = false;
  ObserverSubscription storeSubscription_;
  Liveness liveness_;
};

}  // namespace kw
