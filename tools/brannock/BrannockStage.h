#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "character/behaviour/PetLimbActions.h"
#include "character/render/KWRig.h"

// The character on a stage of its own: the model from a presentation
// folder with its face and limb rules installed, posed by hand and drawn
// off screen. The snapshot tool and the contact sheet use it.
namespace kw::brannock {

struct Pose {
  std::map<std::string, double> parameters;  // before physics, as the director stages them
  std::map<std::string, double> post;        // after physics
  std::map<std::string, double> reshapes;    // by reshape key
  std::map<std::string, double> stickers;    // by sticker name
  std::optional<PetLimbPose> limbs;
};

class Stage {
 public:
  // Throws std::runtime_error with the bridge's or the rules' message.
  explicit Stage(const std::string& presentation);
  ~Stage();
  Stage(const Stage&) = delete;
  Stage& operator=(const Stage&) = delete;

  // Draws `pose` after `settle` seconds of frames (physics comes to rest);
  // returns RGBA rows, top first, premultiplied.
  std::vector<std::uint8_t> draw(const Pose& pose, int width, int height, double scale, double settle = 0.5);

  KWRig* rig() const { return rig_; }
  const PetLimbActions& limbs() const { return *limbs_; }
  // The look of a mood from the body rules' face and reshape tables.
  Pose mood(const std::string& mood) const;
  // The moods of the body rules, in their order.
  std::vector<std::string> moodNames() const;
  // A limb clip at the moment its channels are largest.
  Pose actionPeak(const std::string& action) const;
  // The drag pose while held, swinging to one side.
  Pose dragHeld() const;

 private:
  KWRig* rig_ = nullptr;
  std::optional<PetLimbActions> limbs_;
  JSONValue body_;
};

}  // namespace kw::brannock
