#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/async/Task.h"

namespace kw {

// The program's windows as the start-up check walks them, through the
// accessibility tree.
class NativeStartupSmokeHost {
 public:
  // A shown window, as an identity the host gives back to itself.
  using Window = const void*;
  enum class Key { identifier, label };

  virtual ~NativeStartupSmokeHost() = default;
  virtual std::optional<std::string> bundleIdentifier() const = 0;
  // Turns the accessibility tree on, keeping the state it was in for
  // `restoreAccessibility()`.
  virtual void enableAccessibility() = 0;
  virtual void restoreAccessibility() = 0;
  // The windows shown with content, in the application's order, each laid
  // out.
  virtual std::vector<Window> shownWindows() = 0;
  // Whether the window's content holds an element whose identifier or
  // label is `value`, depth first.
  virtual bool contains(Window window, Key key, const std::string& value) = 0;
  // Writes the window's content as PNG to `file`, whole; the failure's
  // description, or none.
  virtual std::optional<std::string> snapshot(Window window, const std::filesystem::path& file) = 0;
  // Presses the element with `identifier` through accessibility: false
  // when it offers no press.
  virtual bool press(Window window, const std::string& identifier) = 0;
  // Queues the ordinary quit.
  virtual void terminate() = 0;
};

// The store candidate's first-launch check (--mas-startup-smoke): on a
// fresh profile, the first first-run page is shown and its start button
// answers a press, then the official sign-in card with its e-mail field
// is shown. Each screen is photographed, "startup.json" is written into
// the profile's "startup-smoke" folder and the program quits.
class NativeMasStartupSmoke {
 public:
  static constexpr const char* flag = "--mas-startup-smoke";
  static constexpr const char* startIdentifier = "native-first-run-meeting-start";
  static constexpr int polls = 300;

  // Whether the check is asked for; throws NativeError
  // "mas_smoke_requires_fresh_candidate_profile" unless this is the
  // candidate build and `profile` a fresh test profile directly in the
  // edition's official profile area.
  static bool install(const std::vector<std::string>& arguments, const std::filesystem::path& profile,
                      const std::optional<std::string>& bundleIdentifier, const std::filesystem::path& officialArea);

  // The check itself, once the program has launched; never throws; ends
  // with the report written (where the folder could be made), the
  // accessibility state restored and the quit queued.
  static Task<void> run(NativeStartupSmokeHost& host, std::filesystem::path profile);
};

}  // namespace kw
