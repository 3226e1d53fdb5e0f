#include "support/localization/NativeLanguage.h"

#include "support/localization/Localization.h"

namespace kw {

NativeLanguage& NativeLanguage::shared() {
  static NativeLanguage* const instance = new NativeLanguage;
  return *instance;
}

NativeLanguage::NativeLanguage() = default;

void NativeLanguage::apply(std::string_view requested) {
  std::string resolved = NativeLocalization::resolve(requested, NativeLocalization::systemPreferredLanguages());
  NativeLocalization::setLanguage(resolved);
  if (resolved == identifier_) return;

  // Both notices go to the observers of the moment before the change.
  const auto snapshot = observers_.snapshot();
  observers_.forEach(snapshot, [](const Observer& o) {
    if (o.willChange) o.willChange();
  });
  identifier_ = resolved;
  observers_.forEach(snapshot, [this](const Observer& o) {
    if (o.changed) o.changed(identifier_);
  });
}

NativeLanguage::Subscription NativeLanguage::onWillChange(std::function<void()> observer) {
  return observers_.add({std::move(observer), nullptr});
}

NativeLanguage::Subscription NativeLanguage::onIdentifier(std::function<void(const std::string&)> observer) {
  return observers_.add({nullptr, std::move(observer)});
}

}  // namespace kw
