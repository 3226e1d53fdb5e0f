#pragma once

#include <string>

// Face mesh rules for a small face: brows "BrowL" and "BrowR", one eye
// ("EyeL" with iris "IrisL"), a mouth, a highlight and the sticker card,
// with a chosen flat-lid compression.
namespace kw::mesh::test {

inline std::string faceRules(const char* compression = "0.5") {
  std::string text = R"({
  "reshapes": {
    "brows": [{"mesh": "BrowL", "side": -1}, {"mesh": "BrowR", "side": 1}],
    "eyes": [{"side": -1, "meshes": ["EyeL"], "iris": ["IrisL"]}],
    "mouthMeshes": ["Mouth"],
    "highlights": ["ShineL"],
    "angryBrow": {"a0": 0.8, "b0": -0.1, "a2": 0.3, "b2": 0.1, "arch": 0.05, "gOut": 0.5, "gIn": 1},
    "flatLid": {"line": 0.5, "compression": COMPRESSION},
    "droop": 0.3, "slant": 0.2, "smallIris": 0.5, "big": 2, "smileEyes": 0.1, "catMouth": 0.2
  },
  "meshStickers": {
    "mesh": "Sticker", "atlasSize": 512,
    "items": {
      "sweat": {"rect": [0, 0, 128, 128], "a": 0.6, "b": 0.2, "size": 0.2, "rotation": 10},
      "q": {"rect": [128, 0, 128, 64], "a": 0.7, "b": -0.2, "size": 0.4, "rotation": 0},
      "bang": {"rect": [256, 0, 128, 128], "a": 0.7, "b": -0.2, "size": 0.3, "rotation": 0},
      "zzz": {"rect": [384, 0, 128, 128], "a": 0.7, "b": -0.3, "size": 0.3, "rotation": 0},
      "dots": {"rect": [0, 128, 128, 128], "a": 0.0, "b": 1.2, "size": 0.3, "rotation": 0}
    }
  }
})";
  text.replace(text.find("COMPRESSION"), 11, compression);
  return text;
}

}  // namespace kw::mesh::test
