#include "app/firstrun/NativeFirstRunPose.h"

namespace kw {

namespace {

struct PoseRow {
  std::string_view raw;
  std::string_view image;
  double headHeight;
  double headCenter;
  int step;
};

// The ratios are measured on the staged sprites after their transparent
// margins are cut away, which is how the loader hands them out.
constexpr PoseRow rows[] = {
    {"meeting", "arrive", 0.559, 0.499, 0},
    {"account", "steam-pass", 0.546, 0.45, 1},
    {"settle", "connected-ready", 0.533, 0.5, 1},
    {"about", "nod-ok", 0.549, 0.5, 2},
    {"recording", "organize-notes", 0.55, 0.472, 3},
    {"permission", "settings-wait", 0.553, 0.5, 3},
    {"done", "settled", 0.563, 0.5, 4},
};

const PoseRow& row(NativeFirstRunPose pose) noexcept { return rows[static_cast<int>(pose)]; }

}  // namespace

namespace NativeFirstRunPoses {

std::string_view rawValue(NativeFirstRunPose pose) noexcept { return row(pose).raw; }

std::optional<NativeFirstRunPose> fromRawValue(std::string_view raw) noexcept {
  for (NativeFirstRunPose pose : allCases) {
    if (row(pose).raw == raw) return pose;
  }
  return std::nullopt;
}

std::string imageName(NativeFirstRunPose pose) {
  return "brannock-onboard-" + std::string(row(pose).image) + "-transparent.png";
}

double headHeightRatio(NativeFirstRunPose pose) noexcept { return row(pose).headHeight; }
double headCenterRatio(NativeFirstRunPose pose) noexcept { return row(pose).headCenter; }
int progressStep(NativeFirstRunPose pose) noexcept { return row(pose).step; }

}  // namespace NativeFirstRunPoses

NativeFirstRunSprite NativeFirstRunSprite::make(NativeFirstRunPose pose, double headSize,
                                                std::optional<double> aspect) {
  NativeFirstRunSprite sprite;
  const double center = NativeFirstRunPoses::headCenterRatio(pose);
  sprite.height = headSize / NativeFirstRunPoses::headHeightRatio(pose);
  sprite.width = aspect.value_or(1.0) * sprite.height;
  sprite.x = -center * sprite.width;
  sprite.y = -sprite.height;
  sprite.shift = sprite.width * (0.5 - center);
  sprite.shadowWidth = 0.84 * sprite.width;
  sprite.shadowRadius = 0.42 * sprite.width;
  return sprite;
}

}  // namespace kw
