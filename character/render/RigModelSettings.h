#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The model settings file ("tolvar.rig.json"): which files make the model.
// Format in README.md.
namespace kw::render {

struct RigModelSettings {
  std::string model;                  // the rig3 file
  std::string physics;                // empty: no physics
  std::vector<std::string> textures;  // texture index → PNG file
  std::vector<std::string> eyeBlink;  // parameters the model's own blink drives
  std::uint32_t blinkSeed = 1;

  // Throws RigLoadError("Invalid model settings") on a text that does not
  // follow the format.
  static RigModelSettings parse(const std::string& text);
};

}  // namespace kw::render
