#pragma once

#include <map>
#include <string>

namespace kw {

// One frame of the character's behaviour as model parameters: values set
// before the model update (`pre`), after its physics (`post`), added after
// its physics (`postAdd`), the physics inputs, and the face reshapes and
// mesh stickers for the face-mesh engine.
struct PetIdleOutput {
  std::map<std::string, double> pre;
  std::map<std::string, double> post;
  std::map<std::string, double> postAdd;
  std::map<std::string, double> physicsInput;
  std::map<std::string, double> reshapes;
  std::map<std::string, double> meshStickers;

  bool operator==(const PetIdleOutput&) const = default;

  // The copy for the character's facing: facing left negates the turning
  // angles; facing right keeps them and exchanges the eye openings, so a
  // one-sided wink lands on the other eye.
  PetIdleOutput mapped(bool facesLeft) const;
};

}  // namespace kw
