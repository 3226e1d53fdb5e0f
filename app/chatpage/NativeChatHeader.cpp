#include "app/chatpage/NativeChatHeader.h"

#include <cmath>

#include "app/chatpage/NativeChatTimeline.h"
#include "app/chatpage/NativeRelationshipText.h"

namespace kw {

NativeChatHeaderPresentation nativeChatHeaderPresentation(const JSONValue& state, std::string_view bondStage) {
  NativeChatHeaderPresentation header;
  header.mood = state.text("currentMood", "");
  header.moodLabel = nativeBrannockMoodLabel(header.mood);
  if (const JSONValue* weather = state.find("weather")) {
    if (const JSONValue* today = weather->find("today")) header.weather = today->text("line", "");
  }
  // The bond comes from the backend: anything but a finite number is 0.
  const double bond = state.number("bond", 0);
  header.bond = std::isfinite(bond) ? bond : 0;
  header.bondFill = nativeBondBarFill(header.bond);
  const std::string number = nativeRelationshipNumber(header.bond);
  header.wideSummary = nativeBondStageLabel(bondStage) + " " + number + " \u00B7 " +
                       nativeRelationshipStyleLabel(nativeRelationshipStyleID(state));
  header.compactSummary = number;
  return header;
}

std::string nativeBrannockMoodAvatarPath(std::string_view mood) {
  std::string head(mood);
  if (head == "menacing") head = "sulking";
  if (head == "whining") head = "hurt";
  return "images/brannock-sprites/mood-heads/" + head + ".png";
}

}  // namespace kw
