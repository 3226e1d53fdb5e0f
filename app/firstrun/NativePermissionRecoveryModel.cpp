#include "app/firstrun/NativePermissionRecoveryModel.h"

#include <utility>

#include "app/design/BrannockPerform.h"
#include "app/surface/NativeRecordingState.h"
#include "support/async/Spawn.h"
#include "support/localization/Localization.h"

namespace kw {

namespace {

constexpr const char* kCheckIncomplete = "权限检查未完成，请重试。";
constexpr const char* kProbeFailed = "权限已允许，但记录检查未通过，请重试。";
constexpr const char* kChecksPassed = "权限和记录检查通过，可以开始了。";
constexpr const char* kRecordingFailed = "记录启动失败，请重试。";

// The kind's entry of a permission report: under "items", or, in reports
// that list the kinds at the top level only, there.
JSONValue entryOf(const JSONValue& report, std::string_view id) {
  if (const JSONValue* items = report.find("items")) {
    if (const JSONValue* entry = items->find(id); entry && !entry->isNull()) return *entry;
  }
  const JSONValue* entry = report.find(id);
  return entry ? *entry : JSONValue();
}

}  // namespace

NativePermissionRecoveryModel::NativePermissionRecoveryModel(NativePermissionGuideStore& store, Executor& main,
                                                             NativePermissionGuideKind kind, bool resumeRecording,
                                                             std::function<void()> onClose)
    : store_(store), main_(main), kind_(kind), resumeRecording_(resumeRecording), onClose_(std::move(onClose)) {}

NativePermissionRecoveryModel::~NativePermissionRecoveryModel() = default;

Task<NativePermissionCheck> NativePermissionRecoveryModel::check(NativePermissionGuideKind kind, bool resumeRecording,
                                                                 Invoke invoke) {
  auto reading = invoke("permissions.get");
  const std::optional<JSONValue> report = co_await reading;
  if (!report) co_return NativePermissionCheck{false, kCheckIncomplete, false};

  const JSONValue entry = entryOf(*report, NativePermissionGuideKinds::rawValue(kind));
  const bool canPrompt = entry.flag("canPrompt", false);
  // Some reports give a kind as a bare boolean.
  const bool granted = entry.isBool() ? *entry.boolean() : entry.flag("granted", false);
  if (!granted) co_return NativePermissionCheck{false, std::string(NativePermissionGuideKinds::notAllowed(kind)), canPrompt};
  if (kind != NativePermissionGuideKind::screen) {
    co_return NativePermissionCheck{true, std::string(NativePermissionGuideKinds::allowed(kind)), false};
  }

  // A granted permission is not yet a working capture: prove one.
  auto probing = invoke("permissions.probe");
  const std::optional<JSONValue> probe = co_await probing;
  if (!probe || !probe->flag("ok", false)) co_return NativePermissionCheck{false, kProbeFailed, false};
  if (!resumeRecording) co_return NativePermissionCheck{true, kChecksPassed, false};

  auto scheduling = invoke("activity.ensureScheduled");
  const std::optional<JSONValue> scheduled = co_await scheduling;
  if (!scheduled) co_return NativePermissionCheck{false, kRecordingFailed, false};
  co_return NativePermissionCheck{true, kChecksPassed, false};
}

// --- Derived values ---

std::string NativePermissionRecoveryModel::title() const { return L(NativePermissionGuideKinds::title(kind_)); }

std::string NativePermissionRecoveryModel::description() const {
  return L(NativePermissionGuideKinds::description(kind_));
}

std::vector<std::string> NativePermissionRecoveryModel::steps() const {
  if (kind_ != NativePermissionGuideKind::microphone) return {};
  return {L("首次使用时点击「请求权限」，并在系统弹窗中允许"), L("若之前拒绝过，请打开系统设置并开启 Brannock 的麦克风权限"),
          L("返回这里检查，然后重新按住语音按钮说话")};
}

bool NativePermissionRecoveryModel::showsRequest() const {
  return kind_ == NativePermissionGuideKind::microphone && canPrompt_ && !verified_;
}

std::string NativePermissionRecoveryModel::status() const {
  if (checking_) return L("正在检查权限…");
  if (feedback_.empty()) return L(NativePermissionGuideKinds::notAllowed(kind_));
  return L(feedback_);
}

std::string NativePermissionRecoveryModel::closeLabel() const { return L(verified_ ? "完成" : "稍后"); }

// --- Actions ---

void NativePermissionRecoveryModel::appear() { (void)spawn(main_, recheck()); }

void NativePermissionRecoveryModel::applicationBecameActive() { (void)spawn(main_, recheck()); }

void NativePermissionRecoveryModel::pressRecheck() { (void)spawn(main_, recheck()); }

void NativePermissionRecoveryModel::pressRequest() { (void)spawn(main_, request()); }

void NativePermissionRecoveryModel::pressOpenSettings() { (void)spawn(main_, openSettings(liveness_.token())); }

void NativePermissionRecoveryModel::pressClose() {
  if (onClose_) onClose_();
}

NativePermissionRecoveryModel::Invoke NativePermissionRecoveryModel::invoker() {
  return [&commands = store_.pageCommands()](std::string method) -> Task<std::optional<JSONValue>> {
    return brannockPerform(commands, std::move(method), {}, false);
  };
}

Task<void> NativePermissionRecoveryModel::recheck() { return recheck(liveness_.token()); }

Task<void> NativePermissionRecoveryModel::recheck(LivenessToken alive) {
  // Dropped, not queued: the running one reads the state the new one would.
  if (!alive || checking_) co_return;
  change([&] {
    verified_ = false;
    checking_ = true;
  });
  // Recording resumes only where the settings already allow capture; the
  // settings are not read otherwise.
  const bool resume = resumeRecording_ && NativeRecording::captureEnabled(store_.guideSettings());
  auto checkingTask = check(kind_, resume, invoker());
  const NativePermissionCheck result = co_await checkingTask;
  if (!alive) co_return;
  change([&] {
    verified_ = result.verified;
    feedback_ = result.feedback;
    canPrompt_ = result.canPrompt;
  });
  // The rest of the program sees the new permission state before the guide
  // says it is done.
  NativePageCommands& commands = store_.pageCommands();
  auto refreshing = commands.refresh(true);
  co_await refreshing;
  if (!alive) co_return;
  change([&] { checking_ = false; });
}

Task<void> NativePermissionRecoveryModel::request() { return request(liveness_.token()); }

Task<void> NativePermissionRecoveryModel::request(LivenessToken alive) {
  if (!alive || requesting_) co_return;
  change([&] { requesting_ = true; });
  auto asking = brannockPerform(store_.pageCommands(), "permissions.request",
                                {{"kind", JSONValue(std::string(NativePermissionGuideKinds::rawValue(kind_)))}}, false);
  (void)co_await asking;
  if (!alive) co_return;
  // A failed request is checked too: the user may have answered anyway.
  auto checkingAgain = recheck(alive);
  co_await checkingAgain;
  if (!alive) co_return;
  change([&] { requesting_ = false; });
}

Task<void> NativePermissionRecoveryModel::openSettings(LivenessToken alive) {
  if (!alive) co_return;
  // The answer changes nothing here: on this desktop the command opens no
  // window in front of the guide, so the guide stays where it is, and the
  // recheck on the application's return picks up whatever the user did.
  auto opening = brannockPerform(store_.pageCommands(), "permissions.open",
                                 {{"kind", JSONValue(std::string(NativePermissionGuideKinds::rawValue(kind_)))}}, false);
  (void)co_await opening;
}

}  // namespace kw
