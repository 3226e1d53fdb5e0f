#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The text rules: a reply prepared for speech, split into its main text and
// aside, and revealed step by step in the speech bubble.
namespace kw::clientrules::text {

struct Reveal {
  std::string text;
  double progress = 0;
};
struct Split {
  std::string text;
};
struct Speak {
  std::string text;
};
using Input = std::variant<Reveal, Split, Speak>;

struct SplitResult {
  std::string asideText;
  std::string displayText;
};

std::string speak(std::string_view text);
SplitResult split(std::string_view text);
std::string reveal(std::string_view text, double progress);
// Every distinct beginning that reveal() shows as the progress grows, the
// last the whole text; an empty text gives one empty step.
std::vector<std::string> revealSteps(std::string_view text);

// Throws InvalidInput when the text is not a valid input document.
Input readInput(std::string_view json);

// The entry point: input text to result text, or the error reply.
std::string textRules(std::string_view input);

}  // namespace kw::clientrules::text
