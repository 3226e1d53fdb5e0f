#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace kw {

// The character's pose on a first-run page. It chooses the sprite, the head
// proportions that keep the head one size on the page's centre line, and
// the progress dot the page marks. The raw values are also the step names
// of the product analytics.
enum class NativeFirstRunPose { meeting, account, settle, about, recording, permission, done };

namespace NativeFirstRunPoses {

inline constexpr std::array<NativeFirstRunPose, 7> allCases{
    NativeFirstRunPose::meeting, NativeFirstRunPose::account,   NativeFirstRunPose::settle,
    NativeFirstRunPose::about,   NativeFirstRunPose::recording, NativeFirstRunPose::permission,
    NativeFirstRunPose::done};

std::string_view rawValue(NativeFirstRunPose pose) noexcept;
// None for any text that is not exactly a raw value.
std::optional<NativeFirstRunPose> fromRawValue(std::string_view raw) noexcept;
// "brannock-onboard-<image>-transparent.png".
std::string imageName(NativeFirstRunPose pose);
// The share of the trimmed sprite's height that the head takes.
double headHeightRatio(NativeFirstRunPose pose) noexcept;
// Where the head's centre lies across the trimmed sprite, as a share of
// its width from the left edge.
double headCenterRatio(NativeFirstRunPose pose) noexcept;
// The progress dot (0 to 4) the pose marks as current.
int progressStep(NativeFirstRunPose pose) noexcept;

}  // namespace NativeFirstRunPoses

// Where a pose's sprite goes for a head size, in points, relative to the
// point under the head's centre on the sprite's bottom edge.
struct NativeFirstRunSprite {
  double width = 0;
  double height = 0;
  // The rectangle's origin: x = -headCenterRatio × width, y = -height.
  double x = 0;
  double y = 0;
  // The sideways shift that puts the head's centre on the page's centre
  // line: width × (0.5 - headCenterRatio).
  double shift = 0;
  // The soft shadow under the feet: 0.84 × width wide, 14 high, 5 down,
  // fading out at 0.42 × width.
  double shadowWidth = 0;
  double shadowRadius = 0;

  // `aspect` is the trimmed image's width over its height; none without
  // an image (the area keeps its height and shows nothing).
  static NativeFirstRunSprite make(NativeFirstRunPose pose, double headSize, std::optional<double> aspect);
};

}  // namespace kw
