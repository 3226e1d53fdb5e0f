#include "store/NativeOnboardingPresentation.h"

#include <array>
#include <optional>
#include <utility>

#include "backend/session/OnboardingView.h"
#include "store/NativeFirstRunStore.h"
#include "support/async/Cancellation.h"
#include "support/localization/Localization.h"

namespace kw {

namespace {

constexpr std::string_view backendUnready = "onboarding_backend_unready";

bool healthFailure(const std::optional<std::string>& error) {
  return error && (*error == "onboarding_health_expired" || *error == "onboarding_provider_changed");
}

constexpr std::array<std::pair<std::string_view, std::string_view>, 4> ocrTexts{{
    {"system_ocr_timeout", "系统文字识别未在时限内完成，本次未记录，请稍后重试。"},
    {"system_ocr_pending", "上次文字识别尚未结束，请稍后重试。"},
    {"system_ocr_cooldown", "系统文字识别正在等待重试，请稍后再试。"},
    {"system_ocr_unavailable", "系统文字识别暂不可用，本次未记录，请稍后重试。"},
}};

struct FailureRow {
  std::initializer_list<std::string_view> codes;
  std::string_view key;
};

const FailureRow failureRows[] = {
    {{"device-unavailable", "permission_missing", "capture_consent_required"}, "未允许屏幕录制"},
    {{"requires_restart"}, "权限拿到了。重启一下，我才能开始记哦。"},
    {{"local_capture_unavailable", "capture_failed"}, "自动记录暂时受阻，请重试记录检查。"},
    {{"onboarding_backend_unready", "onboarding_health_expired", "onboarding_provider_changed"},
     "我这边没连上……再试一次吧。"},
    {{"onboarding_backend_unknown"}, "刚才没听清结果……再检查一次吧。"},
    {{"steam_runtime_unavailable"}, "先打开 Steam，再从 Steam 里把我叫出来吧。"},
    {{"backend_unreachable"}, "连不上呢。看一下地址和网络，再试一次吧。"},
    {{"official_account_failed", "commercial_sign_in_required"}, "没登上呢。再试一次吧。"},
    {{"voice_preview_failed"}, "刚才没能出声……再试一次吧。"},
};

constexpr std::string_view fallbackLine = "没能开始记呢。再试一次吧。";

}  // namespace

Task<void> NativeOnboardingPresentation::advanceChapters(NativeOnboardingStore& store, std::string target) {
  using Chapter = OnboardingView::Chapter;
  const std::optional<Chapter> goal = OnboardingView::chapterNamed(target);
  if (!goal) co_return;
  Chapter current = Chapter::meeting;
  if (const auto view = store.firstRunReading().onboardingState; view && view->chapter) current = *view->chapter;
  // The chapters are declared in the order the conversation goes through them.
  for (int rank = static_cast<int>(current) + 1; rank <= static_cast<int>(*goal); ++rank) {
    auto step = store.setOnboardingChapter(std::string(OnboardingView::text(static_cast<Chapter>(rank))));
    co_await step;
    const NativeFirstRunReading after = store.firstRunReading();
    if (after.error || !after.isConnected) co_return;
    if (co_await isCancelled()) co_return;
  }
}

namespace {

// The move-in's steps; false at the first one that did not reach what it
// was for. Sets no error of its own.
Task<bool> moveInSteps(NativeOnboardingStore& store, bool recording, bool healthStale) {
  NativeFirstRunReading reading = store.firstRunReading();
  if (!reading.isConnected || !reading.onboardingState) co_return false;

  if (!reading.modelSharingConsent || !reading.modelSharingConsent->enabled) {
    auto consent = store.setModelSharingConsent(true);
    co_await consent;
    reading = store.firstRunReading();
  }
  if (reading.error || !reading.modelSharingConsent || !reading.modelSharingConsent->enabled) co_return false;

  auto walk = NativeOnboardingPresentation::advanceChapters(store, "movein");
  co_await walk;
  reading = store.firstRunReading();
  if (reading.error) co_return false;
  if (co_await isCancelled()) co_return false;

  if (!reading.onboardingState || !reading.onboardingState->backendHealth || healthStale) {
    const bool unknownCheck =
        reading.onboardingState && reading.onboardingState->backendCheck &&
        reading.onboardingState->backendCheck->status == OnboardingView::BackendCheck::Status::unknown;
    if (unknownCheck) {
      auto fresh = store.startNewOnboardingBackendCheckAfterUnknown();
      co_await fresh;
    } else if (!reading.pendingOnboardingCheck) {
      auto started = store.checkOnboardingBackend();
      co_await started;
    } else {
      auto resumed = store.recoverOnboardingBackend();
      co_await resumed;
    }
    reading = store.firstRunReading();
  }
  if (reading.error || !reading.onboardingState || !reading.onboardingState->backendHealth) co_return false;
  if (co_await isCancelled()) co_return false;

  auto prepared = store.prepareOnboarding(recording);
  co_await prepared;
  reading = store.firstRunReading();
  if (reading.error || !reading.onboardingState || !reading.onboardingState->welcome) co_return false;
  co_return !(co_await isCancelled());
}

}  // namespace

Task<bool> NativeOnboardingPresentation::prepareMoveIn(NativeOnboardingStore& store, bool recording) {
  const bool healthStale = healthFailure(store.firstRunReading().error);
  store.setError(std::nullopt);
  auto steps = moveInSteps(store, recording, healthStale);
  const bool finished = co_await steps;
  if (finished) co_return true;
  // Every way out but success leaves a code behind, so the page always has
  // a line to show; a cancelled move-in leaves the error alone.
  const bool cancelled = co_await isCancelled();
  if (!cancelled && !store.firstRunReading().error) store.setError(std::string(backendUnready));
  co_return false;
}

Task<bool> NativeOnboardingPresentation::finishMoveIn(NativeOnboardingStore& store) {
  auto completion = store.completeOnboarding();
  co_await completion;
  NativeFirstRunReading reading = store.firstRunReading();
  const bool completed = reading.onboardingState && reading.onboardingState->completedAt;
  const bool cancelled = co_await isCancelled();
  if (!reading.error && !completed && !cancelled) store.setError(std::string(backendUnready));
  reading = store.firstRunReading();
  co_return !reading.error && reading.onboardingState && reading.onboardingState->completedAt;
}

std::string NativeOnboardingPresentation::failureMessage(std::string_view code) {
  if (code.starts_with("system_ocr_")) return nativeOCRFailureMessage(code);
  // The store may hold a text-recognition text in place of its code.
  for (const auto& [ocrCode, key] : ocrTexts) {
    if (L(key) == code) return std::string(code);
  }
  for (const FailureRow& row : failureRows) {
    for (std::string_view listed : row.codes) {
      if (listed == code) return L(row.key);
    }
  }
  return L(fallbackLine);
}

std::string nativeOCRFailureMessage(std::string_view code) {
  for (const auto& [ocrCode, key] : ocrTexts) {
    if (ocrCode == code) return L(key);
  }
  return L(ocrTexts.back().second);
}

}  // namespace kw
