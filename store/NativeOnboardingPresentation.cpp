#include "store/NativeOnboardingPresentation.h"

#include "backend/session/OnboardingView.h"
#include "store/NativeStore.h"
#include "support/async/Cancellation.h"

namespace kw {

Task<void> NativeOnboardingPresentation::advanceChapters(NativeStore& store, std::string target) {
  using Chapter = OnboardingView::Chapter;
  const std::optional<Chapter> goal = OnboardingView::chapterNamed(target);
  if (!goal) co_return;
  Chapter current = Chapter::meeting;
  if (store.onboardingState->has_value() && (*store.onboardingState)->chapter) {
    current = *(*store.onboardingState)->chapter;
  }
  // The chapters are declared in the order the conversation goes through them.
  for (int rank = static_cast<int>(current) + 1; rank <= static_cast<int>(*goal); ++rank) {
    auto step = store.setOnboardingChapter(std::string(OnboardingView::text(static_cast<Chapter>(rank))));
    co_await step;
    if (store.error()->has_value() || !*store.isConnected) co_return;
    if (co_await isCancelled()) co_return;
  }
}

}  // namespace kw
