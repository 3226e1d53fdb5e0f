#include "app/surface/NativePetSurroundings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kw {

namespace {

using Lookup = NativePetSurroundings::WindowLookup;

kw::JSONValue bounds(double x, double y, double width, double height) {
  return kw::JSONValue::object({{"X", x}, {"Y", y}, {"Width", width}, {"Height", height}});
}

kw::JSONValue window(kw::JSONValue pid, kw::JSONValue layer, kw::JSONValue rect) {
  kw::JSONValue::Object entry;
  if (!pid.isNull()) entry["ownerPID"] = std::move(pid);
  if (!layer.isNull()) entry["layer"] = std::move(layer);
  if (!rect.isNull()) entry["bounds"] = std::move(rect);
  return kw::JSONValue(std::move(entry));
}

// A source over fixed entries that counts how often it is read.
struct Source {
  std::vector<kw::JSONValue> windows;
  int reads = 0;

  NativePetSurroundings::WindowListSource function() {
    return [this] {
      ++reads;
      std::vector<Lookup> lookups;
      for (const kw::JSONValue& w : windows) {
        lookups.push_back([&w](std::string_view key) { return w.find(key); });
      }
      return lookups;
    };
  }
};

TEST(NativePetSurroundings, WorkPointTable) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  const kw::JSONValue none;
  struct Case {
    const char* name;
    std::optional<std::int32_t> frontmost;
    double screenTop;
    std::vector<kw::JSONValue> windows;
    std::optional<NativePoint> point;
    int reads;
  };
  const std::vector<Case> cases = {
      {"this program is frontmost", 100, 1000, {window(100, 0, bounds(0, 0, 10, 10))}, std::nullopt, 0},
      {"nothing is frontmost", std::nullopt, 1000, {window(7, 0, bounds(0, 0, 10, 10))}, std::nullopt, 0},
      {"layer 8 first, then a normal window",
       7,
       1000,
       {window(7, 8, bounds(0, 0, 50, 50)), window(7, 0, bounds(100, 50, 800, 600))},
       NativePoint{500, 650},
       1},
      {"other owners are passed over",
       7,
       1000,
       {window(9, 0, bounds(0, 0, 50, 50)), window(7, 0, bounds(100, 50, 800, 600))},
       NativePoint{500, 650},
       1},
      {"an empty first window decides",
       7,
       1000,
       {window(7, 0, bounds(0, 0, 0, 600)), window(7, 0, bounds(100, 50, 800, 600))},
       std::nullopt,
       1},
      {"missing bounds decide",
       7,
       1000,
       {window(7, 0, none), window(7, 0, bounds(100, 50, 800, 600))},
       std::nullopt,
       1},
      {"non-finite bounds decide", 7, 1000, {window(7, 0, bounds(nan, 0, 10, 10))}, std::nullopt, 1},
      {"bounds that are not an object", 7, 1000, {window(7, 0, "0 0 10 10")}, std::nullopt, 1},
      {"owner given as text is skipped",
       7,
       1000,
       {window("7", 0, bounds(0, 0, 50, 50)), window(7, 0, bounds(100, 50, 800, 600))},
       NativePoint{500, 650},
       1},
      {"missing layer is skipped", 7, 1000, {window(7, none, bounds(0, 0, 50, 50))}, std::nullopt, 1},
      {"no screen flips at 0", 7, 0, {window(7, 0, bounds(100, 50, 800, 600))}, NativePoint{500, -350}, 1},
      {"no windows", 7, 1000, {}, std::nullopt, 1},
  };
  for (const Case& c : cases) {
    Source source{c.windows};
    EXPECT_EQ(NativePetSurroundings::workPoint(c.frontmost, 100, c.screenTop, source.function()), c.point) << c.name;
    EXPECT_EQ(source.reads, c.reads) << c.name;
  }
}

}  // namespace

}  // namespace kw
