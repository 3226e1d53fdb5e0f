#pragma once

#include <initializer_list>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/HostResolver.h"

namespace kw::platform {

// A table of names to addresses; a name not in it does not resolve. Keeps
// the names it was asked, in order. Safe from any thread.
class FakeHostResolver final : public HostResolver {
 public:
  FakeHostResolver() = default;
  // Names with their addresses as literal text ("93.184.216.34", "::1").
  FakeHostResolver(std::initializer_list<std::pair<const std::string, std::vector<std::string>>> table);

  void set(const std::string& name, std::vector<IPAddress> addresses);
  std::vector<IPAddress> resolve(const std::string& name) override;
  std::vector<std::string> asked() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::vector<IPAddress>> table_;
  std::vector<std::string> asked_;
};

}  // namespace kw::platform
