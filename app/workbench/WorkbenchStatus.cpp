#include "app/workbench/WorkbenchStatus.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "app/design/BrannockPerform.h"
#include "app/workbench/WorkbenchJSON.h"
#include "support/localization/Localization.h"

namespace kw {

using workbench::member;

namespace {

constexpr std::array<std::string_view, 5> networkCodes = {"backend_unreachable", "response_interrupted",
                                                          "http_error", "invalid_response", "response_too_large"};
constexpr std::array<std::string_view, 4> signInCodes = {"unauthorized", "session_missing", "device_revoked",
                                                         "desktop_replaced"};

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

bool isWorkbenchNetworkCode(std::string_view code) {
  // A refresh that failed in several areas publishes their codes joined
  // with "; ": with the service unreachable every area fails alike, and
  // that is still a network failure.
  constexpr std::string_view separator = "; ";
  bool any = false;
  for (std::size_t start = 0;;) {
    const std::size_t end = code.find(separator, start);
    const std::string_view part = code.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    bool known = false;
    for (std::string_view network : networkCodes) known = known || part == network;
    if (!known) return false;
    any = true;
    if (end == std::string_view::npos) break;
    start = end + separator.size();
  }
  return any;
}

bool isWorkbenchSignInCode(std::string_view code) {
  for (std::string_view known : signInCodes) {
    if (code == known) return true;
  }
  return false;
}

std::string failureHint(std::string_view code, bool isConnected) {
  if (code == "steam_runtime_unavailable") return "请先打开 Steam，再从 Steam 启动 Kelwick。";
  if (isConnected) {
    if (startsWith(code, "migration_insufficient_space")) return "磁盘空间不足，原资料已保留。释放空间后重试。";
    if (startsWith(code, "migration_permission_denied")) {
      return "无法访问资料目录，原资料已保留。请检查目录权限后重试。";
    }
    if (startsWith(code, "migration_secure_state_unavailable") ||
        startsWith(code, "migration_credential_restore_unavailable")) {
      return "系统凭据暂不可用，原资料已保留。请检查钥匙串或系统凭据访问权限后重试。";
    }
    if (startsWith(code, "migration_")) return "资料升级未完成，原资料已保留。重试会继续安全恢复。";
    if (isWorkbenchNetworkCode(code)) return "暂时连不上 Brannock 的服务，先显示上次的内容。";
    if (isWorkbenchSignInCode(code) || startsWith(code, "invalid_session")) return "登录已失效，请重新登录。";
    return "出了点问题，先显示上次的内容。";
  }
  if (isWorkbenchNetworkCode(code)) return "连不上这个服务，检查地址和网络后再试。";
  if (code == "official_account_failed") return "登录没能完成。";
  if (code == "official_pairing_failed" || code == "official_connection_restore_failed") {
    return "登录成功了，但服务端还没有给这台设备发出连接许可。";
  }
  return "没能连上。";
}

std::optional<WorkbenchFileProgress> workbenchFileProgress(const JSONValue& startupProgress,
                                                           const std::optional<std::string>& error) {
  if (error) return std::nullopt;
  const std::optional<double> completed = member(startupProgress, "completedFiles").number();
  const std::optional<double> total = member(startupProgress, "totalFiles").number();
  if (!completed || !total) return std::nullopt;
  if (!std::isfinite(*completed) || !std::isfinite(*total)) return std::nullopt;
  if (*completed < 0 || *total <= 0 || *completed > *total) return std::nullopt;
  return WorkbenchFileProgress{*completed, *total};
}

std::string workbenchFilesText(const WorkbenchFileProgress& progress, std::string_view language) {
  // Both values are finite and at most the total, which the store reports
  // as a file count: the buffer holds any of them.
  char numbers[700];
  std::snprintf(numbers, sizeof numbers, "%.0f / %.0f", progress.completed, progress.total);
  return std::string(numbers) + " " + NativeLocalization::text("个文件", language);
}

WorkbenchStatusBanners workbenchStatusBanners(const NativeWorkbenchState& state, bool onboardingOpen) {
  WorkbenchStatusBanners banners;
  if ((!state.isConnected || state.starting) && (state.error || state.starting || state.connectionBusy)) {
    WorkbenchStartupBanner startup;
    startup.showsActivity = state.starting || state.connectionBusy;
    startup.phase = state.error ? failureHint(*state.error, state.isConnected) : state.status;
    startup.files = workbenchFileProgress(state.startupProgress, state.error);
    startup.retryEnabled = !state.starting;
    startup.showsLogs = state.error.has_value();
    banners.startup = std::move(startup);
  }
  if (state.error && state.isConnected && !state.starting && !onboardingOpen) {
    banners.error = WorkbenchErrorBanner{failureHint(*state.error, state.isConnected), !state.starting};
  }
  const JSONValue& attention = member(state.snapshot, "proactiveAttention");
  banners.attention = !onboardingOpen && !workbench::onboardingCompletedAt(state.settings).isNull() &&
                      attention.isObject() && !attention.dictionary().empty();
  return banners;
}

std::optional<WorkbenchRecordingLine> workbenchRecordingLine(const NativeWorkbenchState& state) {
  using Action = WorkbenchRecordingLine::Action;
  const NativeRecordingState recording =
      NativeRecording::resolve(state.settings, member(state.snapshot, "permissions"));
  WorkbenchRecordingLine line;
  line.state = recording;
  line.message = NativeRecording::messageKey(recording);
  switch (recording) {
    case NativeRecordingState::paused:
    case NativeRecordingState::starting:
    case NativeRecordingState::recording:
      return std::nullopt;
    case NativeRecordingState::notStarted:
      line.actions = {Action::continueSetup};
      break;
    case NativeRecordingState::needsPermission:
      line.offersScreenRecording = true;
      break;
    case NativeRecordingState::needsRestart:
      line.actions = {Action::restart};
      break;
    case NativeRecordingState::blocked:
      if (state.error && isWorkbenchNetworkCode(*state.error)) return std::nullopt;
      line.actions = {Action::retryCheck, Action::showLogs};
      break;
  }
  return line;
}

Task<void> retryWorkbenchRecordingCheck(NativePageCommands& store) {
  auto probe = brannockPerform(store, "permissions.probe", {}, false);
  const std::optional<JSONValue> result = co_await probe;
  if (!result || !result->flag("ok", false)) co_return;
  auto schedule = brannockPerform(store, "activity.ensureScheduled", {}, true);
  co_await schedule;
}

}  // namespace kw
