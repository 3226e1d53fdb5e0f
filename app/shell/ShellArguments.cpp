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

namespace {

using Kind = ShellSwitch::Kind;

constexpr ShellSwitch kSwitches[] = {
    {"--profile", "DIR", "the profile (default: $XDG_DATA_HOME/Kelwick Client)"},
    {"--repo", "DIR", "the runtime folder (of a build: build/runtime)"},
    {"--presentation-root", "DIR", "the presentation (default: resources/ in it)"},
    {"--guardian", "FILE", "the process guardian (default: its bin/ one)"},
    {"--backend-keychain-service", "NAME", "the binding's keyring service (vantrel.kelwick.*)"},
    {"--tab", "NAME", "the first workbench tab: todo, brannock or review"},
    {"--quiet", "", "start without a window or the character"},
    {"--launch-at-login", "", "a start at login (from the autostart entry): quiet"},
    {"--quit-for-update", "", "ask the profile's running instance to quit"},
    {"--help", "", "print this text and end"},

    {"--smoke", "DIR", "the smoke run, its report in DIR", Kind::selfCheck},
    {"--exit-after-smoke", "", "quit after the smoke run", Kind::selfCheck},
    {"--shared-scope-smoke", "", "the smoke run's shared-scope variant", Kind::selfCheck},
    {"--shared-preview-smoke", "", "the smoke run's shared-preview variant", Kind::selfCheck},
    {"--grid-controls-smoke", "", "the smoke run's controls and typing variant", Kind::selfCheck},
    {"--smoke-system-capture", "", "the smoke run with the screen-capture steps", Kind::selfCheck},
    {"--normal-performance-smoke", "", "the performance observation of a normal start", Kind::selfCheck},
    {"--performance-report", "FILE", "the performance observation's report", Kind::selfCheck},
    {"--backend-flow-smoke", "DIR", "the backend flow run, its report in DIR", Kind::selfCheck},
    {"--backend-flow-cleanup", "", "the backend flow run's clean-up only", Kind::selfCheck},
    {"--backend-pairing-only", "", "the backend flow run's pairing only", Kind::selfCheck},
    {"--backend-flow-domains", "", "the backend flow run with the domain reads", Kind::selfCheck},
    {"--backend-flow-review", "", "the backend flow run's review", Kind::selfCheck},
    {"--backend-flow-chat", "", "the backend flow run with a chat", Kind::selfCheck},
    {"--backend-pairing-input", "FILE", "the backend flow run's pairing invitation", Kind::selfCheck},
    {"--backend-connection-input", "FILE", "the backend flow run's connection input", Kind::selfCheck},
    {"--directory-smoke", "FILE", "the directory access check, its request", Kind::selfCheck},
    {"--directory-smoke-evidence", "DIR", "the directory access check's report folder", Kind::selfCheck},
    {"--mas-startup-smoke", "", "the store edition's start-up check", Kind::selfCheck},

    {"-platform", "NAME", "the display platform (xcb, offscreen, ...)", Kind::toolkit},
    {"-display", "DISPLAY", "the X display (default: $DISPLAY)", Kind::toolkit},
    {"-style", "NAME", "the widget style", Kind::toolkit},
    {"-stylesheet", "FILE", "a style sheet for the widgets", Kind::toolkit},
    {"-session", "ID", "the session a session manager restores", Kind::toolkit},
    {"-reverse", "", "right-to-left layout", Kind::toolkit},
};

const ShellSwitch* findSwitch(std::string_view name) {
  for (const ShellSwitch& entry : kSwitches) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

std::string inQuotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace

ShellArgumentCheck checkShellArguments(const std::vector<std::string>& arguments) {
  ShellArgumentCheck check;
  const auto refuse = [](std::string why) {
    ShellArgumentCheck refused;
    refused.refusal = std::move(why);
    return refused;
  };
  for (std::size_t index = 1; index < arguments.size(); ++index) {
    const std::string& entry = arguments[index];
    const auto equals = entry.find('=');
    // "name=value" is the written form of a value only for a switch.
    const bool written = equals != std::string::npos && entry.starts_with("-");
    const ShellSwitch* known = findSwitch(written ? std::string_view(entry).substr(0, equals) : entry);
    if (known == nullptr) return refuse("unknown argument " + inQuotes(entry));
    const std::string name(known->name);
    if (known->value.empty()) {
      if (written) return refuse(name + " takes no value");
      if (name == "--help") check.help = true;
      continue;
    }
    std::string_view value;
    if (written) {
      value = std::string_view(entry).substr(equals + 1);
    } else if (index + 1 < arguments.size()) {
      value = arguments[++index];
    }
    if (value.empty()) return refuse(name + " needs a value: " + name + " " + std::string(known->value));
  }
  return check;
}

std::string shellUsage() {
  std::string text =
      "usage: kelwick [--profile DIR] [--repo DIR] [OPTIONS...]\n"
      "The desktop companion. A value follows its switch as the next argument or after \"=\"\n"
      "(--profile=DIR); any other argument is refused.\n";
  const auto section = [&text](Kind kind, std::string_view title) {
    text += "\n";
    text += title;
    text += "\n";
    for (const ShellSwitch& entry : kSwitches) {
      if (entry.kind != kind) continue;
      std::string head = "  " + std::string(entry.name);
      if (!entry.value.empty()) head += " " + std::string(entry.value);
      head.resize(std::max<std::size_t>(head.size() + 2, 36), ' ');
      text += head + std::string(entry.meaning) + "\n";
    }
  };
  section(Kind::launch, "Options:");
  section(Kind::selfCheck,
          "Self-checks (they write JSON reports; this build has none of them and answers\n"
          "self_check_unavailable):");
  section(Kind::toolkit, "Qt's own options that reach the toolkit:");
  return text;
}

}  // namespace kw
