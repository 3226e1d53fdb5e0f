#pragma once

#include <string>
#include <vector>

#include "tools/brannock/BrannockRigBuilder.h"
#include "tools/rig3/Rig3Model.h"

// Brannock, the shipped character: the model description, its textures
// and physics, built procedurally. The same call gives the same bytes.
namespace kw::brannock {

struct GeneratedCharacter {
  rig3::Model model;
  std::vector<RigBuilder::Atlas> textures;  // "textures/tolvar.png", "textures/stickers.png"
  std::string physics;                      // JSON text
  std::string settings;                     // "tolvar.rig.json"
};

GeneratedCharacter buildBrannock();

// Writes the model folder: tolvar.rig.json, tolvar.rig3,
// tolvar.physics.json and the textures. Throws std::runtime_error.
void writeBrannock(const GeneratedCharacter& character, const std::string& folder);

}  // namespace kw::brannock
