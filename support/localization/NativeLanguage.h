#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "support/base/ObserverList.h"

namespace kw {

// The current interface language as views follow it. Observers get a notice
// before the value changes and the new value after; a value equal to the
// current one notifies nobody. Main thread only.
class NativeLanguage {
 public:
  // Ends its observation when destroyed or cancelled.
  using Subscription = ObserverSubscription;

  // The process-wide instance, "zh-CN" when first used.
  static NativeLanguage& shared();

  // A separate instance, for code that must not share the process's.
  NativeLanguage();
  NativeLanguage(const NativeLanguage&) = delete;
  NativeLanguage& operator=(const NativeLanguage&) = delete;

  const std::string& identifier() const { return identifier_; }

  // Resolves an identifier or a word such as "system" against the system's
  // preferred languages, always sets NativeLocalization's language to it,
  // and publishes it when it differs from `identifier`.
  void apply(std::string_view requested);

  [[nodiscard]] Subscription onWillChange(std::function<void()> observer);
  [[nodiscard]] Subscription onIdentifier(std::function<void(const std::string&)> observer);

 private:
  std::string identifier_ = "zh-CN";
  struct Observer {
    std::function<void()> willChange;
    std::function<void(const std::string&)> changed;
  };
  ObserverList<Observer> observers_;
};

}  // namespace kw
