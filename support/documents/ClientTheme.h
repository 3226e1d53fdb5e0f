#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kw {

class JSONValue;

// The design tokens of every window: palette, type scale, spacing, corner
// radii, the floating shadow and motion timings. Lengths are points,
// durations seconds, colour components and opacities 0 to 1.
struct ClientTheme {
  struct Colors {
    // Colour name -> red, green, blue (sRGB), opacity. The record checks
    // neither the names nor the number of components; readers do.
    std::map<std::string, std::vector<double>> light;
    std::map<std::string, std::vector<double>> dark;
    bool operator==(const Colors&) const = default;
  };
  struct FontSizes {
    double title = 0, figure = 0, heading = 0, body = 0, label = 0, meta = 0, brannockName = 0;
    bool operator==(const FontSizes&) const = default;
  };
  struct Spacing {
    double xs = 0, s = 0, m = 0, l = 0, xl = 0, xxl = 0, page = 0, toolbarTop = 0, titlebar = 0;
    bool operator==(const Spacing&) const = default;
  };
  struct Radii {
    double control = 0, container = 0, floating = 0;
    bool operator==(const Radii&) const = default;
  };
  struct Shadow {
    struct Floating {
      std::vector<double> color;  // red, green, blue, opacity
      double radius = 0;          // blur radius
      double y = 0;               // vertical offset
      bool operator==(const Floating&) const = default;
    };
    Floating floating;
    bool operator==(const Shadow&) const = default;
  };
  struct Motion {
    double control = 0, navigation = 0, data = 0, scene = 0, sceneEnterDelay = 0, detailNavigation = 0;
    std::vector<double> curve;  // cubic Bézier control points x1, y1, x2, y2
    double pressScale = 0, detailRootOffset = 0, insertionOffset = 0;
    bool operator==(const Motion&) const = default;
  };

  std::int64_t schemaVersion = 0;
  Colors colors;
  FontSizes fontSizes;
  Spacing spacing;
  Radii radii;
  Shadow shadow;
  Motion motion;

  bool operator==(const ClientTheme&) const = default;

  // Every field is required; throws DocumentDecodingError.
  static ClientTheme decode(const JSONValue& document);
};

}  // namespace kw
