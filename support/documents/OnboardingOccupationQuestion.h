#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kw {

class JSONValue;

// The onboarding question "what do you mostly do on this computer", its
// options and the character's replies. Every user-facing text holds the
// zh-CN wording, which is also its catalog key: show it through L().
struct OnboardingOccupationQuestion {
  struct Option {
    std::string key;    // stable identifier sent to the backend
    std::string label;  // text of the choice
    std::string reply;  // the character's reply when this is the only choice
    bool freeText = false;
    bool operator==(const Option&) const = default;
  };

  std::int64_t schemaVersion = 0;
  std::string capability;
  std::string question;
  std::string multipleReply;  // several options chosen
  std::string skipReply;      // the question was skipped
  std::string continueLabel;  // JSON key "continue"
  std::string skipLabel;      // JSON key "skip"
  std::string memory;         // remembered fact, one "%@" for the chosen labels
  std::vector<Option> options;
  std::map<std::string, std::string> separators;  // locale -> text between joined labels
  std::int64_t otherMaxLength = 0;                // UTF-16 units of the free-text answer

  // The option keys that are in `chosen`, in display order; unknown keys drop.
  std::vector<std::string> ordered(const std::set<std::string>& chosen) const;
  // The catalog key of the character's reply: the skip reply when nothing
  // was answered, the option's own reply for exactly one recognised key,
  // and the reply to several answers otherwise (none recognised included).
  std::string replyKey(const std::optional<std::set<std::string>>& chosen) const;

  bool operator==(const OnboardingOccupationQuestion&) const = default;

  // Every field is required; throws DocumentDecodingError.
  static OnboardingOccupationQuestion decode(const JSONValue& document);
};

}  // namespace kw
