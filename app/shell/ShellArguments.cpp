#include "app/shell/ShellArguments.h"

#include <algorithm>

namespace kw {

std::optional<std::string> argument(std::string_view name, const std::vector<std::string>& arguments) {
  for (const auto& entry : arguments) {
    if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=') {
      return entry.substr(name.size() + 1);
    }
  }
  for (std::size_t index = 0; index < arguments.size(); ++index) {
    if (arguments[index] != name) continue;
    if (index + 1 < arguments.size()) return arguments[index + 1];
    return std::nullopt;
  }
  return std::nullopt;
}

bool hasFlag(std::string_view name, const std::vector<std::string>& arguments) {
  return std::find(arguments.begin(), arguments.end(), name) != arguments.end();
}

NativeSingleInstance::Request launchRequest(const std::vector<std::string>& arguments) {
  if (hasFlag("--quit-for-update", arguments)) return NativeSingleInstance::Request::quit;
  if (quietLaunch(arguments)) return NativeSingleInstance::Request::quiet;
  return NativeSingleInstance::Request::show;
}

bool quietLaunch(const std::vector<std::string>& arguments) {
  return hasFlag("--quiet", arguments) || hasFlag("--launch-at-login", arguments);
}

}  // namespace kw
