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

// One switch of the program's command line. One list of them holds every
// switch the program takes (its own, its self-checks', and the few of Qt's
// own options that the application object consumes); the check and the
// usage text are both made from it.
struct ShellSwitch {
  enum class Kind { launch, selfCheck, toolkit };
  std::string_view name;
  // What the value is, as the usage shows it; empty for a flag.
  std::string_view value;
  std::string_view meaning;
  Kind kind = Kind::launch;
};

struct ShellArgumentCheck {
  // --help stood among the arguments (never as another switch's value).
  bool help = false;
  // Why the command line is refused, for the user; none when it is not.
  std::optional<std::string> refusal;
};

// Checks a command line (program path first) against the switches, before
// anything acts on it. Refused: an argument that is no switch, a flag
// written with a value, a switch that needs a value and has none (last, or
// written `name=` with nothing after). Whatever follows a switch that
// takes a value is its value, as `argument` reads it.
ShellArgumentCheck checkShellArguments(const std::vector<std::string>& arguments);

// The text --help prints.
std::string shellUsage();

}  // namespace kw
