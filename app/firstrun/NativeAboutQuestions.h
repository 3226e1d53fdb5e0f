#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kw {

// The texts the about-you questions let the user type: control and format
// characters (Cc, Cf) and the line and paragraph separators are dropped,
// and the rest is cut to `maximum` UTF-16 units at a whole character,
// without an ellipsis.
std::string nativeCleanTypedText(std::string_view text, std::size_t maximum);

// Live cleaning of a text field: the cleaned text when it differs from the
// value just typed, none when the value may stand. Text already in a field
// when it is shown is left alone until it next changes.
std::optional<std::string> nativeLiveClean(std::string_view typed, std::size_t maximum);

namespace NativeOccupationPresentation {
// The free text of the option "other", cut to the question's longest answer.
std::string sanitizedOther(std::string_view text);
}  // namespace NativeOccupationPresentation

namespace NativeAddressPresentation {
inline constexpr std::size_t maxLength = 80;
std::string sanitized(std::string_view text);
}  // namespace NativeAddressPresentation

// The chips of the occupation question, laid out in rows: left to right,
// a new row when an item would pass the width (never before the first item
// of a row, so an item wider than the row stands alone and overflows),
// `spacing` between items and between rows, rows aligned to their top.
struct NativeOccupationFlow {
  struct Size {
    double width = 0;
    double height = 0;
    friend bool operator==(const Size&, const Size&) = default;
  };
  struct Frame {
    double x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const Frame&, const Frame&) = default;
  };
  struct Layout {
    std::vector<Frame> frames;
    // The largest right and bottom edges: the width actually used.
    Size size;
  };

  double spacing = 8;

  // Items at their ideal sizes; no width means an unbounded one.
  Layout layout(const std::vector<Size>& items, std::optional<double> width) const;
};

}  // namespace kw
