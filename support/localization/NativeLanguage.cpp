#include "support/localization/NativeLanguage.h"

#include <vector>

#include "support/localization/Localization.h"

namespace kw {

struct NativeLanguage::Subscription::Registry {
  struct Observer {
    std::uint64_t id;
    std::function<void()> willChange;
    std::function<void(const std::string&)> changed;
  };
  std::vector<Observer> observers;
  std::uint64_t nextId = 1;

  bool contains(std::uint64_t id) const {
    for (const Observer& o : observers) {
      if (o.id == id) return true;
    }
    return false;
  }
};

NativeLanguage::Subscription::Subscription(Subscription&& other) noexcept
    : registry_(std::move(other.registry_)), id_(other.id_) {
  other.id_ = 0;
}

NativeLanguage::Subscription& NativeLanguage::Subscription::operator=(Subscription&& other) noexcept {
  if (this != &other) {
    cancel();
    registry_ = std::move(other.registry_);
    id_ = other.id_;
    other.id_ = 0;
  }
  return *this;
}

NativeLanguage::Subscription::~Subscription() { cancel(); }

void NativeLanguage::Subscription::cancel() {
  if (auto registry = registry_.lock()) {
    std::erase_if(registry->observers, [this](const Registry::Observer& o) { return o.id == id_; });
  }
  registry_.reset();
  id_ = 0;
}

NativeLanguage& NativeLanguage::shared() {
  static NativeLanguage* const instance = new NativeLanguage;
  return *instance;
}

NativeLanguage::NativeLanguage() : registry_(std::make_shared<Subscription::Registry>()) {}

void NativeLanguage::apply(std::string_view requested) {
  std::string resolved = NativeLocalization::resolve(requested, NativeLocalization::systemPreferredLanguages());
  NativeLocalization::setLanguage(resolved);
  if (resolved == identifier_) return;

  // Observers may subscribe or cancel while being notified: walk a copy, and
  // skip any that were cancelled by an earlier one.
  std::shared_ptr<Subscription::Registry> registry = registry_;
  std::vector<Subscription::Registry::Observer> snapshot = registry->observers;
  for (const auto& o : snapshot) {
    if (o.willChange && registry->contains(o.id)) o.willChange();
  }
  identifier_ = resolved;
  for (const auto& o : snapshot) {
    if (o.changed && registry->contains(o.id)) o.changed(identifier_);
  }
}

NativeLanguage::Subscription NativeLanguage::onWillChange(std::function<void()> observer) {
  std::uint64_t id = registry_->nextId++;
  registry_->observers.push_back({id, std::move(observer), nullptr});
  return Subscription(registry_, id);
}

NativeLanguage::Subscription NativeLanguage::onIdentifier(std::function<void(const std::string&)> observer) {
  std::uint64_t id = registry_->nextId++;
  registry_->observers.push_back({id, nullptr, std::move(observer)});
  return Subscription(registry_, id);
}

}  // namespace kw
