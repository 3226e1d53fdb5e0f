#include "platform/fake/FakeHostResolver.h"

#include <stdexcept>

namespace kw::platform {

FakeHostResolver::FakeHostResolver(
    std::initializer_list<std::pair<const std::string, std::vector<std::string>>> table) {
  for (const auto& [name, texts] : table) {
    std::vector<IPAddress> addresses;
    for (const std::string& text : texts) {
      std::optional<IPAddress> address = IPAddress::parse(text);
      if (!address) throw std::invalid_argument("not an address: " + text);
      addresses.push_back(*address);
    }
    table_[name] = std::move(addresses);
  }
}

void FakeHostResolver::set(const std::string& name, std::vector<IPAddress> addresses) {
  std::lock_guard lock(mutex_);
  table_[name] = std::move(addresses);
}

std::vector<IPAddress> FakeHostResolver::resolve(const std::string& name) {
  std::lock_guard lock(mutex_);
  asked_.push_back(name);
  auto found = table_.find(name);
  return found == table_.end() ? std::vector<IPAddress>{} : found->second;
}

std::vector<std::string> FakeHostResolver::asked() const {
  std::lock_guard lock(mutex_);
  return asked_;
}

}  // namespace kw::platform
