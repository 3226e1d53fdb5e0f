#pragma once

#include <chrono>
#include <optional>
#include <set>
#include <string>

namespace kw {

// Whether the character keeps silent and unobtrusive, and why: a manual
// period the user asked for, or automatic reasons ("fullscreen",
// "microphone", "camera") that the quiet monitor samples.
struct NativeQuietState {
  using Date = std::chrono::system_clock::time_point;

  // End of the manual period; the store keeps a past one out of here.
  std::optional<Date> manualUntil;
  std::set<std::string> automaticReasons;
  // Uptime in seconds at which the automatic conditions were first found
  // clear while reasons were still in force.
  std::optional<double> clearSince;

  bool operator==(const NativeQuietState&) const = default;

  bool isQuiet() const { return manualUntil.has_value() || !automaticReasons.empty(); }
  // The automatic reasons, plus "manual" while a manual period runs.
  std::set<std::string> reasonCodes() const;
  // What the interface shows, in the current interface language; the end of
  // a manual period as "HH:mm" in the local time zone.
  std::optional<std::string> message() const;
};

}  // namespace kw
