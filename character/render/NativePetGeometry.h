#pragma once

namespace kw {

// View geometry of the character rendering interface: doubles in view
// points with the origin at the bottom left.
struct NativePoint {
  double x = 0, y = 0;
  bool operator==(const NativePoint&) const = default;
};

struct NativeRect {
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const NativeRect&) const = default;
  double midX() const { return x + width / 2; }
  double midY() const { return y + height / 2; }
};

}  // namespace kw
