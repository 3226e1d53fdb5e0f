#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "character/behaviour/PetInteractionRecords.h"
#include "character/behaviour/PetSurroundingsRecords.h"
#include "character/director/PetActionReason.h"

namespace kw {

class PetBodyRules;
class PetCompiledSpeech;

// The character's short answers to touches, being carried, the user's typing
// and comings and goings, the night and its own unanswered questions. The
// director feeds it once per frame and plays what it returns.
class PetExpressionTriggers {
 public:
  struct Event {
    std::string_view name;  // the rules' name
    PetActionReason reason = PetActionReason::expressionTouch;  // or expressionSurroundings
    bool reaction = false;                                      // a reaction to schedule rather than an action to push

    bool operator==(const Event&) const = default;
  };

  struct Question {
    double end = 0;
    bool done = false;
  };

  struct Flags {
    bool speaking = false;
    bool resting = false;
    bool still = false;
  };

  // The surroundings triggers, and when each last played.
  enum class Surrounding : std::size_t { returned, pause, typing, window, night, cursor, star, neglected, question };
  static constexpr std::size_t surroundingCount = 9;
  static std::string_view surroundingName(Surrounding trigger) noexcept;
  std::array<std::optional<double>, surroundingCount> last;
  std::optional<double> started;
  double lastContact = 0;
  std::vector<double> taps;
  std::int64_t tapCount = 0;
  std::optional<double> rapidAt;
  std::optional<double> headpatAt;
  bool longHeadpat = false;
  std::optional<double> heldAt;
  bool held = false;
  bool wasTyping = false;
  std::optional<double> typingAt;
  std::optional<double> stoppedAt;
  std::optional<PetSurroundingsInput> previous;
  bool wasTapped = false;
  std::optional<Question> question;

  std::vector<Event> frame(const PetBodyRules& rules, double t, const std::string& persona, const std::string& mood,
                           const PetInteractionInput& input, const std::optional<PetSurroundingsInput>& surroundings,
                           Flags flags);
  // The same into `events`, which keeps its storage.
  void frame(const PetBodyRules& rules, double t, const std::string& persona, const std::string& mood,
             const PetInteractionInput& input, const std::optional<PetSurroundingsInput>& surroundings, Flags flags,
             std::vector<Event>& events);

  // After a reply is planned: the last spoken (not aside) plan sets the last
  // contact and, when its text ends in a question, the pending question.
  void recordReply(const std::vector<const PetCompiledSpeech*>& plans);

  // Whether a text ends in a question mark, allowing trailing white space and
  // closing quotes.
  static bool endsInQuestion(const std::string& text);
};

}  // namespace kw
