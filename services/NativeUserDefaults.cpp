#include "services/NativeUserDefaults.h"

namespace kw {

std::optional<std::string> NativeUserDefaults::string(std::string_view key) const {
  const auto stored = value(key);
  if (stored && std::holds_alternative<std::string>(*stored)) return std::get<std::string>(*stored);
  return std::nullopt;
}

std::optional<std::int64_t> NativeUserDefaults::integer(std::string_view key) const {
  const auto stored = value(key);
  if (stored && std::holds_alternative<std::int64_t>(*stored)) return std::get<std::int64_t>(*stored);
  return std::nullopt;
}

std::optional<bool> NativeUserDefaults::boolean(std::string_view key) const {
  const auto stored = value(key);
  if (stored && std::holds_alternative<bool>(*stored)) return std::get<bool>(*stored);
  return std::nullopt;
}

namespace {

struct StandardDefaults {
  std::mutex lock;
  std::shared_ptr<NativeUserDefaults> defaults = std::make_shared<MemoryUserDefaults>();
};

StandardDefaults& standardDefaults() {
  static StandardDefaults shared;
  return shared;
}

}  // namespace

std::shared_ptr<NativeUserDefaults> NativeUserDefaults::standard() {
  auto& shared = standardDefaults();
  std::lock_guard<std::mutex> guard(shared.lock);
  return shared.defaults;
}

void NativeUserDefaults::setStandard(std::shared_ptr<NativeUserDefaults> defaults) {
  auto& shared = standardDefaults();
  std::lock_guard<std::mutex> guard(shared.lock);
  if (defaults) shared.defaults = std::move(defaults);
}

std::optional<NativeUserDefaults::Value> MemoryUserDefaults::value(std::string_view key) const {
  std::lock_guard<std::mutex> guard(lock_);
  const auto found = values_.find(key);
  if (found == values_.end()) return std::nullopt;
  return found->second;
}

void MemoryUserDefaults::set(std::string_view key, Value value) {
  std::lock_guard<std::mutex> guard(lock_);
  values_.insert_or_assign(std::string(key), std::move(value));
}

}  // namespace kw
