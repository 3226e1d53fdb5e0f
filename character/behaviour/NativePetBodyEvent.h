#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/json/JSONValue.h"

namespace kw {

// A named event of the character engine (a state change, a speech phase, a
// reaction, a loaded rules file, ...) that the application writes to its
// runtime log.
struct NativePetBodyEvent {
  std::string event;
  std::string level;
  std::optional<std::string> kind;
  std::optional<std::string> mode;
  std::optional<std::string> stage;
  std::optional<std::string> status;
  std::optional<std::string> reason;
  std::optional<std::string> code;
  std::optional<std::int64_t> count;
  std::optional<double> durationMs;

  NativePetBodyEvent() = default;
  NativePetBodyEvent(std::string event, std::string level, std::optional<std::string> kind = std::nullopt,
                     std::optional<std::string> mode = std::nullopt, std::optional<std::string> stage = std::nullopt,
                     std::optional<std::string> status = std::nullopt, std::optional<std::string> reason = std::nullopt,
                     std::optional<std::string> code = std::nullopt, std::optional<std::int64_t> count = std::nullopt,
                     std::optional<double> durationMs = std::nullopt);

  // The log fields: every present optional under its own name, except a
  // count below 1. `event` and `level` are the log line's own.
  kw::JSONValue::Object fields() const;

  // The "pet.rules" event reporting the load of a rules file: its schema,
  // the outcome and a short SHA-256 fingerprint of the bytes. Never fails.
  static NativePetBodyEvent rules(const std::optional<std::string_view>& data, std::string status,
                                  std::optional<std::int64_t> schema, std::optional<std::string> code);

  bool operator==(const NativePetBodyEvent&) const = default;
};

// One segment of a reply that the voice is about to speak.
struct NativePetSpeechSegment {
  std::string text;
  std::optional<std::string> mood;
  std::optional<bool> aside;
  std::optional<std::vector<double>> envelope;
  std::optional<double> duration;

  bool operator==(const NativePetSpeechSegment&) const = default;
};

// One frame's worth of expression flags from the application.
struct NativePetExpressionInput {
  bool tapped = false;
  bool putDown = false;
  bool doubleClicked = false;
  bool draggedFast = false;
  std::optional<bool> headpat;
  std::optional<bool> dozing;
  std::optional<double> returnedAfterSeconds;
  bool cursorPassedQuickly = false;
  bool starEvent = false;
};

}  // namespace kw
