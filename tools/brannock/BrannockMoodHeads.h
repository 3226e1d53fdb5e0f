#pragma once

#include <array>
#include <filesystem>
#include <string_view>

#include "character/render/RigImage.h"
#include "tools/brannock/BrannockStage.h"

namespace kw::brannock {

// The moods that have a head picture of their own, the chat page's pictures
// beside the character's replies ("menacing" and "whining" borrow the
// sulking and hurt heads).
inline constexpr std::array<std::string_view, 18> kMoodHeads = {
    "neutral", "warm",    "content",    "playful", "excited", "affectionate", "clingy",  "proud",      "tired",
    "guarded", "anxious", "melancholy", "sulking", "hurt",    "angry",        "curious", "thoughtful", "observing"};

// The folder of the presentation that holds them, one "<mood>.png" each.
inline constexpr std::string_view kMoodHeadFolder = "images/brannock-sprites/mood-heads";

// The character's head and shoulders in one mood, `size` pixels square,
// with a transparent margin all round so the picture sits inside a round
// frame without touching it. Premultiplied RGBA.
render::RigImage moodHead(Stage& stage, std::string_view mood, int size);

// Writes every mood head into `folder`, creating it.
void writeMoodHeads(Stage& stage, const std::filesystem::path& folder, int size);

}  // namespace kw::brannock
