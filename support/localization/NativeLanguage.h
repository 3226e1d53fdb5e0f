#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace kw {

// The current interface language as views follow it. Observers get a notice
// before the value changes and the new value after; a value equal to the
// current one notifies nobody. Main thread only.
class NativeLanguage {
 public:
  // Ends its observation when destroyed or cancelled.
  class Subscription {
   public:
    Subscription() = default;
    Subscription(Subscription&& other) noexcept;
    Subscription& operator=(Subscription&& other) noexcept;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription();
    void cancel();

   private:
    friend class NativeLanguage;
    struct Registry;
    Subscription(std::weak_ptr<Registry> registry, std::uint64_t id) : registry_(std::move(registry)), id_(id) {}
    std::weak_ptr<Registry> registry_;
    std::uint64_t id_ = 0;
  };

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
  std::shared_ptr<Subscription::Registry> registry_;
};

}  // namespace kw
