#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/NativeSingleInstance.h"

namespace kw {

// The value of switch `name` on a command line (program path included):
// the first argument written `name=value` wins wherever it stands;
// otherwise the argument after the first one equal to `name`, whatever it
// is. A switch that is the last argument has no value.
std::optional<std::string> argument(std::string_view name, const std::vector<std::string>& arguments);

// Whether a flag switch is present; flags count only as whole arguments
// ("--quiet=1" is not "--quiet").
bool hasFlag(std::string_view name, const std::vector<std::string>& arguments);

// What a launch asks of the instance that owns its profile: "quit" for
// --quit-for-update, else "quiet" for --quiet or --launch-at-login, else
// "show".
NativeSingleInstance::Request launchRequest(const std::vector<std::string>& arguments);

// Launched quietly by the command line: --quiet or --launch-at-login.
bool quietLaunch(const std::vector<std::string>& arguments);

}  // namespace kw
