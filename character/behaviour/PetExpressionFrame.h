#pragma once

#include <map>
#include <optional>
#include <string>

namespace kw {

// The value of one action at one moment: its channels and stickers, and for
// the actions that reach past the body (envelope, parameter targets and
// offsets, face reshapes, mesh stickers, freezing, blink suppression) the
// weights and maps the pose assembly lays over the output.
struct PetExpressionFrame {
  std::map<std::string, double> channels;
  std::map<std::string, double> stickers;  // only values above 0
  std::optional<double> weight;            // absent for a plain action
  double eyeWeight = 0;
  std::map<std::string, double> targets;
  std::map<std::string, double> offsets;
  std::map<std::string, double> reshapes;
  std::map<std::string, double> meshStickers;
  double freeze = 0;
  double noBlink = 0;
};

}  // namespace kw
