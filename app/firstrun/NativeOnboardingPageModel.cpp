#include "app/firstrun/NativeOnboardingPageModel.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "app/design/BrannockPerform.h"
#include "app/firstrun/NativeAboutQuestions.h"
#include "backend/session/OnboardingConsentRecords.h"
#include "store/NativeOnboardingPresentation.h"
#include "support/async/Cancellation.h"
#include "support/async/Sleep.h"
#include "support/documents/ClientData.h"
#include "support/documents/OnboardingOccupationQuestion.h"
#include "support/localization/Localization.h"
#include "support/localization/NativeLanguage.h"
#include "support/text/Whitespace.h"

namespace kw {

namespace {

constexpr std::string_view backendUnready = "onboarding_backend_unready";

bool isHealthFailure(const std::optional<std::string>& error) {
  return error && (*error == "onboarding_health_expired" || *error == "onboarding_provider_changed");
}

// A member of a permission report; null when absent.
const JSONValue& member(const JSONValue& value, std::string_view key) {
  static const JSONValue null;
  if (!value.isObject()) return null;
  const JSONValue* found = value.find(key);
  return found ? *found : null;
}

// Cleaned as typed, then white space trimmed at both ends.
std::string forSending(std::string_view text, std::size_t maximum) {
  return std::string(text::trimWhitespaces(nativeCleanTypedText(text, maximum)));
}

}  // namespace

NativeOnboardingPageModel::NativeOnboardingPageModel(NativeFirstRunStore& store, Executor& main, bool afterImport,
                                                     std::function<void()> onClose)
    : store_(store), main_(main), afterImport_(afterImport), onClose_(std::move(onClose)) {}

NativeOnboardingPageModel::~NativeOnboardingPageModel() {
  if (poll_) poll_->cancel();
  for (const TaskHandle<void>& task : tasks_) task.cancel();
}

// --- Page state ---

void NativeOnboardingPageModel::setAddress(std::string typed) {
  if (auto cleaned = nativeLiveClean(typed, NativeAddressPresentation::maxLength)) typed = std::move(*cleaned);
  if (typed == address_) return;
  change([&] { address_ = std::move(typed); });
}

void NativeOnboardingPageModel::setOther(std::string typed) {
  std::string cleaned = NativeOccupationPresentation::sanitizedOther(typed);
  if (cleaned != typed) typed = std::move(cleaned);
  if (typed == other_) return;
  change([&] { other_ = std::move(typed); });
}

void NativeOnboardingPageModel::toggleOccupation(const std::string& key) {
  change([&] {
    if (!occupations_.erase(key)) occupations_.insert(key);
  });
}

void NativeOnboardingPageModel::setAdvancing(bool value) {
  if (advancing_ != value) change([&] { advancing_ = value; });
}

void NativeOnboardingPageModel::setPreparing(bool value) {
  if (preparing_ != value) change([&] { preparing_ = value; });
}

void NativeOnboardingPageModel::setWaitingForPermission(bool value) {
  if (waitingForPermission_ == value) return;
  change([&] { waitingForPermission_ = value; });
  restartPermissionPoll();
}

void NativeOnboardingPageModel::setPermissions(JSONValue report) {
  change([&] { permissions_ = std::move(report); });
}

// --- Derived values ---

bool NativeOnboardingPageModel::busy() const {
  const NativeFirstRunReading store = reading();
  return advancing_ || store.onboardingBusy || store.reconcilingFirstRun;
}

bool NativeOnboardingPageModel::showsAddressQuestion() const {
  const NativeFirstRunReading store = reading();
  if (afterImport_ || (store.onboardingState && store.onboardingState->completedAt) || !store.isConnected) return false;
  if (!store.backendCapabilities ||
      !store.backendCapabilities->contains(std::string(OnboardingAddressView::capability)))
    return false;
  return store.onboardingAddress == OnboardingAddressView::Status::unanswered;
}

bool NativeOnboardingPageModel::showsOccupationQuestion() const {
  const NativeFirstRunReading store = reading();
  if (!afterImport_ && store.onboardingState && store.onboardingState->completedAt) return false;
  if (!store.isConnected || !store.backendCapabilities ||
      !store.backendCapabilities->contains(std::string(OnboardingOccupationView::capability)))
    return false;
  return store.onboardingOccupation == OnboardingOccupationView::Status::unanswered;
}

bool NativeOnboardingPageModel::screenGranted() const {
  const JSONValue report = permissions_.isNull() ? reading().permissions : permissions_;
  const JSONValue& screen = member(report, "screen");
  if (screen.isBool()) return *screen.boolean();
  for (const JSONValue* entry : {&member(member(report, "items"), "screen"), &screen}) {
    const JSONValue& granted = member(*entry, "granted");
    if (granted.isBool()) return *granted.boolean();
  }
  return false;
}

NativeFirstRunPose NativeOnboardingPageModel::pose() const {
  if (afterImport_ || showsAddressQuestion() || showsOccupationQuestion()) return NativeFirstRunPose::about;
  const NativeFirstRunReading store = reading();
  if (preparing_ || (store.onboardingState && store.onboardingState->welcome)) return NativeFirstRunPose::done;
  if (waitingForPermission_) return NativeFirstRunPose::permission;
  return NativeFirstRunPose::recording;
}

std::vector<std::string> NativeOnboardingPageModel::lines() const {
  switch (pose()) {
    case NativeFirstRunPose::about:
      if (showsAddressQuestion()) return {L("想让我怎么称呼你呢？")};
      return {L(ClientData::onboardingOccupation().question)};
    case NativeFirstRunPose::permission:
      return {L("帮我开一下权限吧。"), L("macOS 叫它「屏幕与系统音频录制」。")};
    case NativeFirstRunPose::done:
      if (const auto view = reading().onboardingState; view && view->welcome) return {view->welcome->text};
      return {L("Brannock 在搬东西……等一下哦。")};
    default:
      return {L("你手头在忙哪几件事，我会记得的。"), L("……反正你自己转头就忘了吧。")};
  }
}

bool NativeOnboardingPageModel::hasCard() const { return pose() != NativeFirstRunPose::done; }

std::optional<std::string> NativeOnboardingPageModel::errorLine() const {
  const std::optional<std::string> error = reading().error;
  if (!error) return std::nullopt;
  return NativeOnboardingPresentation::failureMessage(*error);
}

std::string NativeOnboardingPageModel::primaryTitle() const {
  switch (pose()) {
    case NativeFirstRunPose::about:
      return L("就这样");
    case NativeFirstRunPose::permission:
      return L("打开系统设置");
    case NativeFirstRunPose::done:
      return L("去忙了");
    default:
      return L("开始记录");
  }
}

std::string NativeOnboardingPageModel::primaryIdentifier() const {
  switch (pose()) {
    case NativeFirstRunPose::done:
      return "native-onboarding-done-start";
    case NativeFirstRunPose::about:
      return "native-onboarding-about-continue";
    default:
      return "native-onboarding-primary";
  }
}

bool NativeOnboardingPageModel::primaryEnabled() const {
  const NativeFirstRunReading store = reading();
  if (busy() || !store.onboardingState) return false;
  return pose() != NativeFirstRunPose::done || store.onboardingState->welcome.has_value();
}

bool NativeOnboardingPageModel::primaryShowsProgress() const {
  const NativeFirstRunPose shown = pose();
  return busy() && (shown == NativeFirstRunPose::about || shown == NativeFirstRunPose::done || recordingChoice_);
}

bool NativeOnboardingPageModel::quietEnabled() const { return !busy() && reading().onboardingState.has_value(); }

std::vector<std::string> NativeOnboardingPageModel::recordingBullets() const {
  return {L("每隔一会儿，我读一次你屏幕上的文字，也记下在用的应用和窗口标题哦"), L("敏感信息先在这台电脑上去掉"),
          L(reading().selfHostedEdition ? "剩下的交给 AI 整理成事，想停随时能停"
                                        : "剩下的交给第三方 AI 整理成事，想停随时能停")};
}

bool NativeOnboardingPageModel::showsPrivacyLink() const { return !reading().selfHostedEdition; }

// --- Actions ---

void NativeOnboardingPageModel::start(Task<void> task) {
  std::erase_if(tasks_, [](const TaskHandle<void>& t) { return t.isDone(); });
  tasks_.push_back(spawn(main_, std::move(task)));
}

void NativeOnboardingPageModel::appear() {
  NativeLanguage::shared().apply(reading().interfaceLanguage);
  setAddress(L("主人"));
  if (appeared_) return;
  appeared_ = true;
  if (!afterImport_) start(readPermissions(liveness_.token()));
}

void NativeOnboardingPageModel::disappear() {
  if (poll_) poll_->cancel();
  poll_.reset();
}

void NativeOnboardingPageModel::pressPrimary() {
  switch (pose()) {
    case NativeFirstRunPose::done:
      start(completion());
      break;
    case NativeFirstRunPose::about:
      start(aboutSubmission());
      break;
    default:
      start(advance(true));
  }
}

void NativeOnboardingPageModel::pressQuiet() { start(advance(false)); }
void NativeOnboardingPageModel::pressRetry() { start(retry()); }
void NativeOnboardingPageModel::submitAbout() { start(aboutSubmission()); }
void NativeOnboardingPageModel::applicationBecameActive() { start(readPermissions(liveness_.token())); }

// --- Steps ---

Task<void> NativeOnboardingPageModel::advance(bool recording) {
  if (busy()) co_return;
  const LivenessToken alive = liveness_.token();
  const std::optional<std::string> previousError = reading().error;
  change([&] { recordingChoice_ = recording; });
  setAdvancing(true);
  store_.setError(std::nullopt);

  auto reconcile = store_.reconcileFirstRun();
  const bool settled = co_await reconcile;
  if (!alive) co_return;
  if (!settled) {
    if (!reading().error) store_.setError(std::string(backendUnready));
    setAdvancing(false);
    co_return;
  }

  if (recording) {
    auto read = brannockPerform(store_.pageCommands(), "permissions.get", {}, false);
    std::optional<JSONValue> report = co_await read;
    if (!alive) co_return;
    if (!report) {
      setAdvancing(false);
      co_return;
    }
    setPermissions(std::move(*report));
    if (!screenGranted()) {
      if (waitingForPermission_) {
        auto open = brannockPerform(store_.pageCommands(), "permissions.open", {{"kind", JSONValue("screen")}}, false);
        (void)co_await open;
        if (!alive) co_return;
      }
      setWaitingForPermission(true);
      setAdvancing(false);
      co_return;
    }
  }

  setPreparing(true);
  setWaitingForPermission(false);
  // A move-in after a stale backend health checks it again.
  if (isHealthFailure(previousError)) store_.setError(previousError);
  auto moveIn = NativeOnboardingPresentation::prepareMoveIn(store_, recording);
  (void)co_await moveIn;
  if (!alive) co_return;
  setPreparing(false);
  setAdvancing(false);
}

Task<void> NativeOnboardingPageModel::aboutSubmission() {
  if (busy()) co_return;
  const LivenessToken alive = liveness_.token();
  setAdvancing(true);
  store_.setError(std::nullopt);
  if (!afterImport_) {
    auto reconcile = store_.reconcileFirstRun();
    const bool settled = co_await reconcile;
    if (!alive) co_return;
    if (!settled) {
      if (!reading().error) store_.setError(std::string(backendUnready));
      setAdvancing(false);
      co_return;
    }
  }
  if (showsAddressQuestion()) {
    auto answer = store_.answerOnboardingAddress(forSending(address_, NativeAddressPresentation::maxLength));
    const bool answered = co_await answer;
    if (!alive) co_return;
    if (!answered) {
      store_.setError(std::string(backendUnready));
      setAdvancing(false);
      co_return;
    }
  }
  if (showsOccupationQuestion()) {
    const OnboardingOccupationQuestion& question = ClientData::onboardingOccupation();
    std::optional<std::vector<std::string>> categories;
    if (!occupations_.empty()) categories = question.ordered(occupations_);
    std::optional<std::string> otherText;
    const std::string cleaned =
        forSending(other_, static_cast<std::size_t>(std::max<std::int64_t>(question.otherMaxLength, 0)));
    if (occupations_.contains("other") && !cleaned.empty()) otherText = cleaned;
    auto answer = store_.answerOnboardingOccupation(std::move(categories), std::move(otherText),
                                                    afterImport_ ? "migration" : "onboarding");
    const bool answered = co_await answer;
    if (!alive) co_return;
    if (!answered) {
      store_.setError(std::string(backendUnready));
      setAdvancing(false);
      co_return;
    }
  }
  if (afterImport_ && onClose_) onClose_();
  setAdvancing(false);
}

Task<void> NativeOnboardingPageModel::completion() {
  const NativeFirstRunReading store = reading();
  if (busy() || !store.onboardingState || !store.onboardingState->welcome) co_return;
  const LivenessToken alive = liveness_.token();
  setAdvancing(true);
  store_.setError(std::nullopt);
  auto finish = NativeOnboardingPresentation::finishMoveIn(store_);
  const bool finished = co_await finish;
  if (!alive) co_return;
  if (finished) {
    store_.setWorkbenchTab(NativeWorkbenchTab::todo);
    if (onClose_) onClose_();
  }
  setAdvancing(false);
}

Task<void> NativeOnboardingPageModel::retry() {
  switch (pose()) {
    case NativeFirstRunPose::done: {
      auto step = completion();
      co_await step;
      co_return;
    }
    case NativeFirstRunPose::about: {
      auto step = aboutSubmission();
      co_await step;
      co_return;
    }
    default:
      if (!reading().onboardingState) {
        store_.setError(std::nullopt);
        auto reload = store_.refreshOnboarding();
        co_await reload;
        co_return;
      }
      auto step = advance(recordingChoice_);
      co_await step;
  }
}

// --- Permission reading ---

Task<void> NativeOnboardingPageModel::readPermissions(LivenessToken alive) {
  auto read = brannockPerform(store_.pageCommands(), "permissions.get", {}, false);
  std::optional<JSONValue> report = co_await read;
  if (alive && report) setPermissions(std::move(*report));
}

void NativeOnboardingPageModel::restartPermissionPoll() {
  if (poll_) poll_->cancel();
  poll_ = spawn(main_, permissionPoll(liveness_.token()));
}

Task<void> NativeOnboardingPageModel::permissionPoll(LivenessToken alive) {
  for (;;) {
    if (!alive || !waitingForPermission_) co_return;
    if (co_await isCancelled()) co_return;
    auto read = brannockPerform(store_.pageCommands(), "permissions.get", {}, false);
    std::optional<JSONValue> report = co_await read;
    if (!alive || !report) co_return;
    setPermissions(std::move(*report));
    if (!waitingForPermission_) co_return;
    if (co_await isCancelled()) co_return;
    if (!screenGranted() || busy()) {
      // A cancelled sleep throws, which ends the poll.
      co_await sleep(std::chrono::seconds(1));
      continue;
    }
    start([](NativeOnboardingPageModel& page, LivenessToken current) -> Task<void> {
      if (!current || !page.waitingForPermission_) co_return;
      auto step = page.advance(true);
      co_await step;
    }(*this, alive));
    co_return;
  }
}

}  // namespace kw
