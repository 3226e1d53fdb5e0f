#pragma once

#include <optional>
#include <string>

#include "store/NativeSettingsStore.h"

namespace kw {

// A colour in sRGB, each component from 0 to 1, fully opaque.
struct NativeRGB {
  double red = 0, green = 0, blue = 0;
  friend bool operator==(const NativeRGB&, const NativeRGB&) = default;
};

// A calendar's dot from the importer's colour text ("#1E90FF"): exactly
// seven characters, the first dropped whatever it is, the other six read
// as a base-16 integer (either letter case, one leading "+" or "-"), whose
// low three bytes are red, green and blue. None, for the theme's secondary
// colour, when the text is absent or cannot be read.
std::optional<NativeRGB> nativeCalendarColour(const std::optional<std::string>& hex);

// The calendar section of the records pane over the importer's state: the
// switch, and while it is on and the importer offers calendars, the list.
namespace NativeCalendarSettings {

enum class State { off, onWithoutCalendars, onWithCalendars };
State state(const NativeCalendarReading& calendar);

}  // namespace NativeCalendarSettings

}  // namespace kw
