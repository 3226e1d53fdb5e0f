#include "app/settings/NativeSettingsBindings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/json/JSON.h"

namespace kw {

namespace {

namespace B = NativeSettingsBindings;

TEST(NativeSettingsBindings, readsOnlyTheExpectedJSONType) {
  const JSONValue stored = parseJSON(R"({
    "uiLanguage": 1, "speechOutputMode": "placeholder", "ttsVolume": "0.3", "scale": 0.75,
    "alwaysOnTop": 0, "followMouse": false,
    "proactive": {"enabled": 1, "interrupt": "ask", "silenceAfterUserMinutes": "10"},
    "debug": "off"
  })");
  struct Case {
    const char* what;
    JSONValue settings;
  };
  // Before the first load, every read gives the control's default.
  for (const Case& c : {Case{"null", JSONValue()}, Case{"array", JSONValue(JSONValue::Array{})},
                        Case{"text", JSONValue("{}")}}) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(B::text(c.settings, "uiLanguage", "system"), "system");
    EXPECT_EQ(B::toggle(c.settings, NativeSettingsRow::alwaysOnTop, true), true);
    EXPECT_EQ(B::number(c.settings, "scale", 0.5), 0.5);
    EXPECT_EQ(B::nestedFlag(c.settings, "proactive", "enabled", true), true);
    EXPECT_EQ(B::nestedText(c.settings, "proactive", "interrupt", "direct"), "direct");
    EXPECT_EQ(B::nestedNumber(c.settings, "proactive", "silenceAfterUserMinutes", 5), 5);
  }
  // No conversion between types: a number for text, text for a number, 0
  // for a flag, a section that is not an object.
  EXPECT_EQ(B::text(stored, "uiLanguage", "system"), "system");
  EXPECT_EQ(B::number(stored, "ttsVolume", 0.6), 0.6);
  EXPECT_EQ(B::toggle(stored, NativeSettingsRow::alwaysOnTop, true), true);
  EXPECT_EQ(B::nestedFlag(stored, "proactive", "enabled", true), true);
  EXPECT_EQ(B::nestedNumber(stored, "proactive", "silenceAfterUserMinutes", 5), 5);
  EXPECT_EQ(B::nestedFlag(stored, "debug", "activitySemanticAnalysisEnabled", true), true);
  // Values of the right type are read as stored.
  EXPECT_EQ(B::text(stored, "speechOutputMode", "tts"), "placeholder");
  EXPECT_EQ(B::number(stored, "scale", 0.5), 0.75);
  EXPECT_EQ(B::toggle(stored, NativeSettingsRow::followMouse, true), false);
  EXPECT_EQ(B::nestedText(stored, "proactive", "interrupt", "direct"), "ask");
}

TEST(NativeSettingsBindings, patchesCarryOnlyTheChangedEntryAsProduced) {
  EXPECT_EQ(JSONValue(B::patch("uiLanguage", JSONValue("en-US"))), parseJSON(R"({"uiLanguage": "en-US"})"));
  // A section's patch holds the one member, never a copy of the section.
  EXPECT_EQ(JSONValue(B::nestedPatch("proactive", "silenceAfterUserMinutes", JSONValue(7.5))),
            parseJSON(R"({"proactive": {"silenceAfterUserMinutes": 7.5}})"));
  EXPECT_EQ(JSONValue(B::togglePatch(NativeSettingsRow::voiceHotkeyEnabled, true)),
            parseJSON(R"({"voiceHotkeyEnabled": true})"));
  // A value off the slider's grid goes out as it came (no rounding).
  const JSONValue scale(B::patch("scale", JSONValue(0.6000000000000001)));
  EXPECT_EQ(scale.number("scale", 0), 0.6000000000000001);
}

TEST(NativeSettingsBindings, countsAndWholePartsNeverStopTheProgram) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  const double nan = std::nan("");
  struct Case {
    double count;
    std::optional<std::string> badge;
  };
  for (const Case& c : {Case{3.7, "3"}, Case{0.5, "0"}, Case{1, "1"}, Case{0, std::nullopt}, Case{-2, std::nullopt},
                        Case{inf, std::nullopt}, Case{nan, std::nullopt},
                        Case{1e300, "9223372036854775807"}}) {
    SCOPED_TRACE(c.count);
    EXPECT_EQ(nativeSettingsCount(c.count), c.badge);
  }
  EXPECT_EQ(nativeWholePart(7.9), 7);
  EXPECT_EQ(nativeWholePart(-0.5), 0);
  EXPECT_EQ(nativeWholePart(nan), 0);
  EXPECT_EQ(nativeWholePart(-inf), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(nativeWholePart(1e300), std::numeric_limits<std::int64_t>::max());
}

}  // namespace

}  // namespace kw
