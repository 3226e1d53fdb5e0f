#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "character/behaviour/PetJSONDecoding.h"

namespace kw {

// Face geometry for the face-mesh engine: the reshape section (brows, lids,
// irises, mouth) and the mesh-sticker section (small symbols drawn from a
// texture atlas). The engine receives both as one JSON text.

struct PetReshapeBrow {
  std::string mesh;
  double side = 0;  // negative: the left brow

  static PetReshapeBrow decode(const kw::JSONValue& value, const std::string& path);
  bool operator==(const PetReshapeBrow&) const = default;
};

struct PetReshapeEye {
  double side = 0;
  std::vector<std::string> meshes;
  std::vector<std::string> iris;

  static PetReshapeEye decode(const kw::JSONValue& value, const std::string& path);
  bool operator==(const PetReshapeEye&) const = default;
};

struct PetReshapeAngryBrow {
  double a0 = 0, b0 = 0, a2 = 0, b2 = 0, arch = 0, gOut = 0, gIn = 0;

  static PetReshapeAngryBrow decode(const kw::JSONValue& value, const std::string& path);
  bool operator==(const PetReshapeAngryBrow&) const = default;
};

struct PetReshapeFlatLid {
  double line = 0, compression = 0;

  static PetReshapeFlatLid decode(const kw::JSONValue& value, const std::string& path);
  bool operator==(const PetReshapeFlatLid&) const = default;
};

struct PetReshapeRules {
  using Brow = PetReshapeBrow;
  using Eye = PetReshapeEye;
  using AngryBrow = PetReshapeAngryBrow;
  using FlatLid = PetReshapeFlatLid;

  std::vector<Brow> brows;
  std::vector<Eye> eyes;
  std::vector<std::string> mouthMeshes;
  std::vector<std::string> highlights;
  AngryBrow angryBrow;
  FlatLid flatLid;
  double droop = 0, slant = 0, smallIris = 0, big = 0, smileEyes = 0, catMouth = 0;
  std::map<std::string, std::map<std::string, double>> moods;  // mood -> reshape key -> value

  static PetReshapeRules decode(const kw::JSONValue& value, const std::string& path);
  bool operator==(const PetReshapeRules&) const = default;
};

struct PetMeshStickerItem {
  std::vector<double> rect;
  double a = 0, b = 0, size = 0, rotation = 0;

  static PetMeshStickerItem decode(const kw::JSONValue& value, const std::string& path);
  bool operator==(const PetMeshStickerItem&) const = default;
};

struct PetMeshStickerRules {
  using Item = PetMeshStickerItem;

  std::string mesh;
  double atlasSize = 0;
  std::map<std::string, Item> items;

  static PetMeshStickerRules decode(const kw::JSONValue& value, const std::string& path);
  bool operator==(const PetMeshStickerRules&) const = default;
};

// Both sections, written as the one text the face-mesh engine reads.
struct PetMeshRules {
  PetReshapeRules reshapes;
  PetMeshStickerRules meshStickers;

  // Compact JSON; throws kw::JSONError when a number is not finite.
  std::string json() const;
};

// The fifteen reshape keys, in the positional order of a face-mesh frame.
const std::array<std::string_view, 15>& petReshapeKeys();
// The five mesh stickers, in positional and priority order.
const std::array<std::string_view, 5>& petMeshStickerNames();
std::map<std::string, double> petZeroReshapes();
std::map<std::string, double> petZeroMeshStickers();

}  // namespace kw
