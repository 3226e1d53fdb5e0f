#pragma once

#include <array>
#include <string>
#include <string_view>

#include "support/json/JSONValue.h"

namespace kw {

// What the chat page's header shows of the character: its mood, the day's
// weather line and the relationship chip's texts and bar. Texts in the
// current interface language, read at each call.
struct NativeChatHeaderPresentation {
  std::string mood;
  // The mood's name; empty for no mood.
  std::string moodLabel;
  // The state's weather line; empty when it has none.
  std::string weather;
  // The bond; one that is missing or not finite counts as 0.
  double bond = 0;
  std::array<double, 5> bondFill{};
  // The wide chip's "<stage> <bond> · <style>" and the compact chip's bond.
  std::string wideSummary;
  std::string compactSummary;
  friend bool operator==(const NativeChatHeaderPresentation&, const NativeChatHeaderPresentation&) = default;
};

// `state` is the page's relationship state, `bondStage` the character
// object's "bondStage".
NativeChatHeaderPresentation nativeChatHeaderPresentation(const JSONValue& state, std::string_view bondStage);

// The round avatar's image for a mood, relative to the presentation
// resources. The mood is taken as written (no trimming or case folding);
// two moods without a head of their own borrow the nearest one.
std::string nativeBrannockMoodAvatarPath(std::string_view mood);

// The head every missing one falls back to.
inline constexpr std::string_view nativeNeutralMoodHeadPath = "images/brannock-sprites/mood-heads/neutral.png";

}  // namespace kw
