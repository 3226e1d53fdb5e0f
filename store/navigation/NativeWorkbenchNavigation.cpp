#include "store/navigation/NativeWorkbenchNavigation.h"

#include "store/navigation/NativeSettingsRegistry.h"

namespace kw {

void NativeWorkbenchNavigation::setTab(NativeWorkbenchTab tab) {
  KW_CHECK_SEQUENCE(sequence_);
  // The review tab is not kept: asking for it lands on the home page with
  // no detail page, whichever tab was showing. Observers never see it.
  const bool review = tab == NativeWorkbenchTab::review;
  if (review) tab = NativeWorkbenchTab::todo;
  const NativeWorkbenchTab previous = tab_.get();
  tab_.assign(tab);
  if (review || tab != previous) {
    setDetailPath({});
  } else {
    updateBrannockPresentation();
  }
}

void NativeWorkbenchNavigation::requestOnboarding() {
  KW_CHECK_SEQUENCE(sequence_);
  onboardingRequest_.assign(onboardingRequest_.get() + 1);
  if (onRequestOnboarding) onRequestOnboarding();
}

void NativeWorkbenchNavigation::setDetailPath(std::vector<NativeWorkbenchDetail> path) {
  KW_CHECK_SEQUENCE(sequence_);
  detailPath_.assign(std::move(path));
  updateBrannockPresentation();
}

void NativeWorkbenchNavigation::showBrannock() {
  KW_CHECK_SEQUENCE(sequence_);
  if (detailBusy_.get()) return;
  setDetailPath({});
  if (tab_.get() != NativeWorkbenchTab::brannock) setTab(NativeWorkbenchTab::brannock);
}

void NativeWorkbenchNavigation::openDetail(NativeWorkbenchDetail detail) {
  KW_CHECK_SEQUENCE(sequence_);
  if (detailBusy_.get()) return;
  std::vector<NativeWorkbenchDetail> path = detailPath_.get();
  path.push_back(std::move(detail));
  setDetailPath(std::move(path));
}

void NativeWorkbenchNavigation::backDetail() {
  KW_CHECK_SEQUENCE(sequence_);
  if (detailBusy_.get() || detailPath_.get().empty()) return;
  std::vector<NativeWorkbenchDetail> path = detailPath_.get();
  path.pop_back();
  setDetailPath(std::move(path));
}

void NativeWorkbenchNavigation::openSettings(std::optional<NativeSettingsPane> pane,
                                             const std::optional<std::string>& focus) {
  KW_CHECK_SEQUENCE(sequence_);
  settings_.select(pane.value_or(settings_.selectedPane().get()), focus);
  if (onOpenSettings) onOpenSettings();
}

void NativeWorkbenchNavigation::openSettings(NativeSettingsRow row) {
  KW_CHECK_SEQUENCE(sequence_);
  openSettings(owner(row), std::string(rawValue(row)));
}

bool NativeWorkbenchNavigation::openSettingsTarget(const std::optional<std::string>& pane,
                                                   const std::optional<std::string>& focus) {
  KW_CHECK_SEQUENCE(sequence_);
  const std::optional<NativeSettingsPane> target = NativeSettingsRegistry::targetPane(pane);
  if (!target) return false;
  openSettings(*target, focus);
  return true;
}

void NativeWorkbenchNavigation::resetPresentation() {
  KW_CHECK_SEQUENCE(sequence_);
  detailBusy_.assign(false);
  setDetailPath({});
  chatReference_.assign(std::nullopt);
  chatReveal_.assign(std::nullopt);
}

void NativeWorkbenchNavigation::updateBrannockPresentation() {
  const bool presented = detailPath_.get().empty() && tab_.get() == NativeWorkbenchTab::brannock;
  if (presented != brannockPresented_.get()) brannockPresented_.assign(presented);
}

}  // namespace kw
