#include "app/firstrun/NativeOfficialSignInModel.h"

#include <utility>

#include "app/design/BrannockPerform.h"
#include "store/NativeOnboardingPresentation.h"
#include "support/async/Spawn.h"
#include "support/localization/Localization.h"

namespace kw {

namespace {

// A member of the account snapshot when it is a string.
const std::string* cloudText(const JSONValue& cloud, std::string_view key) {
  const JSONValue* value = cloud.find(key);
  return value ? value->string() : nullptr;
}

bool sessionIs(const JSONValue& cloud, std::string_view session) {
  const std::string* value = cloudText(cloud, "session");
  return value && *value == session;
}

}  // namespace

NativeOfficialSignInModel::NativeOfficialSignInModel(NativeConnectionStore& store, Executor& main, bool firstRun)
    : store_(store), main_(main), firstRun_(firstRun) {
  storeSubscription_ = store_.onConnectionWillChange([this] { scheduleFollow(); });
}

NativeOfficialSignInModel::~NativeOfficialSignInModel() = default;

// --- Card state ---

void NativeOfficialSignInModel::setEmail(std::string text) {
  if (text != email_) change([&] { email_ = std::move(text); });
}

void NativeOfficialSignInModel::setOtp(std::string text) {
  if (text != otp_) change([&] { otp_ = std::move(text); });
}

void NativeOfficialSignInModel::setImportLink(bool wantsImport, std::function<void()> requestImport) {
  change([&] {
    wantsImport_ = wantsImport;
    requestImport_ = std::move(requestImport);
  });
}

void NativeOfficialSignInModel::setSubmitting(bool value) {
  if (value != submitting_) change([&] { submitting_ = value; });
}

// --- Derived values ---

bool NativeOfficialSignInModel::steamForm() const { return reading().steamSignIn; }

bool NativeOfficialSignInModel::signedIn(const NativeConnectionReading& r) const {
  return sessionIs(r.cloud, "signedIn");
}

bool NativeOfficialSignInModel::confirming(const NativeConnectionReading& r) const {
  // A code requested elsewhere or earlier counts as one requested here.
  return sent_ || sessionIs(r.cloud, "signingIn");
}

bool NativeOfficialSignInModel::busy(const NativeConnectionReading& r) const {
  // On the first run an inactive profile is prepared by the connect step;
  // until that fails the card waits for it.
  return submitting_ || r.connectionBusy || r.starting || (firstRun_ && r.inactiveProfile && !r.error);
}

bool NativeOfficialSignInModel::canSubmit(const NativeConnectionReading& r) const {
  if (r.steamSignIn || signedIn(r)) return true;
  // No other check: the address and the code go to the service as typed.
  if (confirming(r)) return !otp_.empty();
  return email_.find('@') != std::string::npos;
}

bool NativeOfficialSignInModel::signedIn() const { return signedIn(reading()); }
bool NativeOfficialSignInModel::confirming() const { return confirming(reading()); }
bool NativeOfficialSignInModel::busy() const { return busy(reading()); }
bool NativeOfficialSignInModel::canSubmit() const { return canSubmit(reading()); }

std::string NativeOfficialSignInModel::title() const {
  const NativeConnectionReading r = reading();
  if (r.steamSignIn) return L("使用 Steam 登录");
  return L(confirming(r) ? "确认登录" : "发送验证码");
}

std::vector<std::string> NativeOfficialSignInModel::speech() {
  return {L("先认一下人吧。"), L("换一台电脑，我也记得你。")};
}

std::optional<std::string> NativeOfficialSignInModel::errorLine() const {
  const std::optional<std::string> error = reading().error;
  if (!error) return std::nullopt;
  return NativeOnboardingPresentation::failureMessage(*error);
}

std::string NativeOfficialSignInModel::steamNote() { return L("登录后我自己接好，不用你再点什么。"); }

std::string NativeOfficialSignInModel::signedInText() const {
  const NativeConnectionReading r = reading();
  if (const std::string* email = cloudText(r.cloud, "email")) return *email;
  return L("已登录");
}

bool NativeOfficialSignInModel::connectEnabled() const {
  const NativeConnectionReading r = reading();
  return !r.connectionBusy && !r.starting;
}

bool NativeOfficialSignInModel::plainButtonEnabled() const {
  const NativeConnectionReading r = reading();
  return !r.connectionBusy && !r.starting && canSubmit(r);
}

// --- Lifecycle ---

void NativeOfficialSignInModel::appear() {
  const NativeConnectionReading r = reading();
  const std::string* email = cloudText(r.cloud, "email");
  setEmail(email ? *email : std::string());
  visible_ = true;
  if (!firstRun_) return;
  signedInSeen_ = signedIn(r);
  watchSignIn();
}

void NativeOfficialSignInModel::disappear() { visible_ = false; }

void NativeOfficialSignInModel::scheduleFollow() {
  if (followPosted_ || !visible_ || !firstRun_) return;
  followPosted_ = true;
  // The store's signal comes before its change: look once it is made.
  main_.post([this, alive = liveness_.token()] {
    if (!alive) return;
    followPosted_ = false;
    if (!visible_) return;
    const bool now = signedIn();
    if (now == signedInSeen_) return;
    signedInSeen_ = now;
    watchSignIn();
  });
}

void NativeOfficialSignInModel::watchSignIn() {
  const NativeConnectionReading r = reading();
  // With an error on screen the card waits for the user's retry.
  if (!signedIn(r) || busy(r) || r.error) return;
  pressSubmit();
}

// --- Actions ---

void NativeOfficialSignInModel::pressSubmit() { (void)spawn(main_, submit()); }

void NativeOfficialSignInModel::pressConnect() {
  (void)spawn(main_, [](NativeConnectionStore& store) -> Task<void> {
    auto connecting = brannockPerform(store.pageCommands(), "cloud.connect", {}, false);
    (void)co_await connecting;
  }(store_));
}

Task<void> NativeOfficialSignInModel::submit() { return submit(liveness_.token()); }

Task<void> NativeOfficialSignInModel::submit(LivenessToken alive) {
  if (!alive) co_return;
  const NativeConnectionReading r = reading();
  // The check and the mark come with no wait between them, so a second
  // press, retry or watcher run stops here while one runs.
  if (busy(r) || !canSubmit(r)) co_return;
  setSubmitting(true);
  NativePageCommands& commands = store_.pageCommands();
  if (firstRun_) {
    store_.setError(std::nullopt);
    if (r.inactiveProfile) {
      auto preparing = store_.initializeEmptyBackendProfile();
      co_await preparing;
      if (alive) setSubmitting(false);
      co_return;
    }
  }
  if (signedIn(r)) {
    auto connecting = brannockPerform(commands, "cloud.connect", {}, false);
    (void)co_await connecting;
  } else if (r.steamSignIn) {
    auto refreshing = brannockPerform(commands, "cloud.refresh", {}, false);
    const std::optional<JSONValue> refreshed = co_await refreshing;
    if (refreshed) {
      auto connecting = brannockPerform(commands, "cloud.connect", {}, false);
      (void)co_await connecting;
    }
  } else if (confirming(r)) {
    auto confirmingCode =
        brannockPerform(commands, "cloud.confirm", {{"email", JSONValue(email_)}, {"otp", JSONValue(otp_)}}, false);
    const std::optional<JSONValue> confirmed = co_await confirmingCode;
    if (confirmed && alive) setOtp("");
  } else {
    auto starting = brannockPerform(
        commands, "cloud.start", {{"email", JSONValue(email_)}, {"locale", JSONValue(NativeLocalization::language())}},
        false);
    const std::optional<JSONValue> started = co_await starting;
    if (started && alive && !sent_) change([&] { sent_ = true; });
  }
  if (alive) setSubmitting(false);
}

}  // namespace kw
