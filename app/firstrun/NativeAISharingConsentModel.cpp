#include "app/firstrun/NativeAISharingConsentModel.h"

#include "store/navigation/NativeModelRoutes.h"
#include "support/localization/Localization.h"

namespace kw {

NativeAISharingConsentModel::NativeAISharingConsentModel(NativeAISharingConsentStore& store, Executor& main)
    : store_(store), main_(main) {}

NativeAISharingConsentModel::~NativeAISharingConsentModel() {
  if (loading_) loading_->cancel();
}

bool NativeAISharingConsentModel::consentGiven() const {
  const NativeAISharingReading r = store_.aiSharingReading();
  return r.consent && r.consent->enabled;
}

std::string NativeAISharingConsentModel::state() const { return L(consentGiven() ? "已允许" : "未允许"); }

bool NativeAISharingConsentModel::showsRoutes() const { return !store_.aiSharingReading().hasOfficial; }

std::vector<NativeModelRouteRow> NativeAISharingConsentModel::routes() const {
  const JSONValue settings = store_.aiSharingReading().settings;
  std::vector<NativeModelRouteRow> rows;
  for (std::string_view task : nativeModelRouteTasks()) {
    rows.push_back({std::string(task), nativeModelRouteTitle(task), nativeAIConnectionSummary(settings, task)});
  }
  return rows;
}

bool NativeAISharingConsentModel::showsPrivacyLink() const {
  return !store_.aiSharingReading().selfHosted && !nativePrivacyPolicyURL().empty();
}

std::string NativeAISharingConsentModel::privacyPolicyURL() const { return std::string(nativePrivacyPolicyURL()); }

std::string NativeAISharingConsentModel::buttonTitle() const {
  return L(consentGiven() ? "撤销 AI 分享授权" : "同意向所选 AI 服务分享");
}

bool NativeAISharingConsentModel::buttonEnabled() const {
  const NativeAISharingReading r = store_.aiSharingReading();
  return !r.onboardingBusy && r.consent.has_value();
}

void NativeAISharingConsentModel::appear() {
  if (loading_) loading_->cancel();
  loading_ = spawn(main_, store_.refreshOnboarding());
}

void NativeAISharingConsentModel::pressButton() {
  // Not awaited, and not tied to the card: the store finishes the change
  // and publishes the record even when the sheet has closed meanwhile.
  (void)spawn(main_, store_.setModelSharingConsent(!consentGiven()));
}

}  // namespace kw
