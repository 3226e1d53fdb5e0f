#pragma once

#include <array>
#include <string>
#include <vector>

#include "character/mesh/KWMesh.h"

// The parsed face mesh rules. Immutable once returned by
// kw_face_mesh_rules_create; the model that holds it deletes it.
struct KWFaceMeshRules {
  struct Brow {
    std::string mesh;
    double side = 0;
  };
  struct Eye {
    double side = 0;
    std::vector<std::string> meshes;
    std::vector<std::string> iris;
  };
  struct Sticker {
    double x = 0, y = 0, width = 0, height = 0;   // the picture in the atlas
    double a = 0, b = 0, size = 0, rotation = 0;  // placement on the face
  };

  std::vector<Brow> brows;
  std::vector<Eye> eyes;
  std::vector<std::string> mouthMeshes;
  std::vector<std::string> highlights;
  double a0 = 0, b0 = 0, a2 = 0, b2 = 0, arch = 0, gOut = 0, gIn = 0;
  double line = 0, compression = 0;
  double droop = 0, slant = 0, smallIris = 0, big = 0, smileEyes = 0, catMouth = 0;
  std::string stickerMesh;
  double atlasSize = 0;
  std::array<Sticker, 5> stickers{};  // sweat, q, bang, zzz, dots
};
