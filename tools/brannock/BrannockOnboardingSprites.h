#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

#include "character/render/RigImage.h"
#include "tools/brannock/BrannockStage.h"

namespace kw::brannock {

// The still pictures of the character on the first-run pages, one per
// step, each named after what the character does in it.
inline constexpr std::array<std::string_view, 7> kOnboardingImages = {
    "arrive", "steam-pass", "connected-ready", "nod-ok", "organize-notes", "settings-wait", "settled"};

// The folder of the presentation that holds them.
inline constexpr std::string_view kOnboardingFolder = "images/brannock-sprites/onboarding";

// "brannock-onboard-<image>-transparent.png", and beside it
// "brannock-onboard-<image>-head.json" with the box the head was drawn in.
std::string onboardingSpriteName(std::string_view image);
std::string onboardingHeadName(std::string_view image);

// A box of pixels, top-left origin, [x, x + width) × [y, y + height).
struct PixelBox {
  int x = 0, y = 0, width = 0, height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
};

// The box around every pixel whose alpha is at least `threshold`; empty
// when there is none. The app trims its illustrations the same way (9).
PixelBox opaqueBox(const render::RigImage& image, int threshold);

// The look of the character in one of the pictures.
Pose onboardingPose(const Stage& stage, std::string_view image);

struct OnboardingSprite {
  render::RigImage image;  // premultiplied, a transparent margin all round
  PixelBox head;           // where the head (hair and ears included) lies in it
};

// Draws the pictures: `whole` holds the character, `headOnly` the same
// character with only its head's drawables enabled, so the head's box is
// measured on the very frame the picture shows, hidden parts included.
class OnboardingSprites {
 public:
  OnboardingSprites(const std::string& presentation, const std::filesystem::path& scratch);

  OnboardingSprite draw(std::string_view image);

  // Writes every picture and its head box into `folder`, creating it.
  void write(const std::filesystem::path& folder);

 private:
  Stage whole_;
  Stage headOnly_;
};

// Writes a presentation folder beside `presentation` whose model has only
// the head's drawables enabled (the model and body rules otherwise the
// same); returns it.
std::filesystem::path writeHeadOnlyPresentation(const std::string& presentation, const std::filesystem::path& scratch);

}  // namespace kw::brannock
