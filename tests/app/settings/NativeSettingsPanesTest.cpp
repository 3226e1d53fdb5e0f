#include "app/settings/NativeSettingsPanes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/json/JSON.h"

namespace kw {

namespace {

TEST(NativeCharacterPane, scaleAndItsPercentage) {
  EXPECT_EQ(NativeCharacterPane::scale(JSONValue()), 0.5);
  EXPECT_EQ(NativeCharacterPane::scale(parseJSON(R"({"scale": "0.8"})")), 0.5);
  EXPECT_EQ(NativeCharacterPane::scale(parseJSON(R"({"scale": 0.8})")), 0.8);
  struct Case {
    double value;
    const char* text;
  };
  for (const Case& c : {Case{0.5, "50%"}, Case{0.25, "25%"}, Case{1.0, "100%"}, Case{0.999, "99%"},
                        Case{0.6000000000000001, "60%"}, Case{1e300, "9223372036854775807%"}}) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(nativePercentText(c.value), c.text);
  }
  // Every value on the slider's grid, as the slider computes it, shows a
  // multiple of 5.
  for (int k = 0; k <= 15; ++k) {
    const double v = NativeCharacterPane::scaleLower + NativeCharacterPane::scaleStep * std::round(k * 1.0);
    EXPECT_EQ(nativePercentText(v), std::to_string(25 + 5 * k) + "%");
  }
}

TEST(NativeSpeechPane, valuesTakeOnlyTheirTypeAndShowDefaultsOtherwise) {
  using Values = NativeSpeechPane::Values;
  EXPECT_EQ(NativeSpeechPane::values(JSONValue()), Values{});
  EXPECT_EQ(NativeSpeechPane::values(parseJSON("{}")), Values{});
  // Text for the volume, a section that is not an object.
  EXPECT_EQ(NativeSpeechPane::values(parseJSON(R"({"ttsVolume": "0.3", "proactive": [true]})")), Values{});
  const Values stored = NativeSpeechPane::values(parseJSON(R"({
    "ttsVolume": 0.35, "speechOutputMode": "placeholder", "quietAutomaticEnabled": false,
    "voiceHotkeyEnabled": true, "voiceHotkey": "caps-lock", "brannockVisible": false,
    "proactive": {"enabled": false, "interrupt": "ask", "silenceAfterUserMinutes": 7.9, "maxSilenceMinutes": 30}
  })"));
  EXPECT_EQ(stored.volume, 0.35);
  EXPECT_EQ(stored.outputMode, "placeholder");
  EXPECT_FALSE(stored.proactiveEnabled);
  EXPECT_EQ(stored.interrupt, "ask");
  EXPECT_FALSE(stored.quietAutomatic);
  EXPECT_TRUE(stored.hotkeyEnabled);
  EXPECT_EQ(stored.hotkey, "caps-lock");
  EXPECT_FALSE(stored.brannockVisible);
  EXPECT_EQ(NativeSpeechPane::silenceText(stored.silenceMinutes), "7 分钟");
  EXPECT_EQ(NativeSpeechPane::silenceText(Values{}.silenceMinutes), "5 分钟");
  EXPECT_EQ(nativePercentText(Values{}.volume), "60%");
}

TEST(NativeSpeechPane, labelsAndChoices) {
  EXPECT_EQ(NativeSpeechPane::proactiveLabel(true), "允许 Brannock 主动说话");
  EXPECT_EQ(NativeSpeechPane::proactiveLabel(false), "显示后允许 Brannock 主动说话");
  EXPECT_EQ(NativeSpeechPane::previewLabel("playing"), "停止播放");
  for (const char* status : {"idle", "error", ""}) EXPECT_EQ(NativeSpeechPane::previewLabel(status), "试听 Brannock 的声音");
  std::vector<std::string> values;
  std::vector<std::string> labels;
  for (const auto& choice : NativeSpeechPane::hotkeyChoices()) {
    values.push_back(choice.value);
    labels.push_back(choice.label);
  }
  EXPECT_EQ(values, (std::vector<std::string>{"right-option", "right-cmd", "right-control", "right-shift", "left-option",
                                              "left-cmd", "left-control", "left-shift", "caps-lock"}));
  // This platform's names for the keys.
  EXPECT_EQ(labels.front(), "右 Alt");
  EXPECT_EQ(labels[1], "右 Super");
  EXPECT_EQ(labels.back(), "Caps Lock");
}

TEST(NativeSpeechPane, permissionRows) {
  struct Case {
    const char* what;
    const char* snapshot;
    const char* key;
    bool shown;
  };
  for (const Case& c : {
           Case{"denied", R"({"permissions": {"items": {"microphone": {"granted": false, "status": "denied"}}}})",
                "microphone", true},
           Case{"granted", R"({"permissions": {"items": {"microphone": {"granted": true, "status": "granted"}}}})",
                "microphone", false},
           Case{"not required", R"({"permissions": {"items": {"accessibility": {"status": "not-required"}}}})",
                "accessibility", false},
           Case{"bare true", R"({"permissions": {"items": {"microphone": true}}})", "microphone", false},
           Case{"top level only", R"({"permissions": {"accessibility": {"granted": true}}})", "accessibility", false},
           Case{"null item falls back", R"({"permissions": {"items": {"microphone": null}, "microphone": true}})",
                "microphone", false},
           Case{"granted as 1", R"({"permissions": {"items": {"microphone": {"granted": 1}}}})", "microphone", true},
           Case{"stale report", R"({"permissions": {"stale": true, "error": "x"}})", "microphone", true},
           Case{"no report", "null", "microphone", true},
       }) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(NativeSpeechPane::permissionRowShown(parseJSON(c.snapshot), c.key), c.shown);
  }
}

TEST(NativeNeedsAttentionPane, rows) {
  struct Case {
    const char* what;
    const char* snapshot;
    bool official;
    bool sandboxed;
    std::vector<NativeSettingsRow> rows;
  };
  using R = NativeSettingsRow;
  for (const Case& c : {
           Case{"not loaded", "null", false, false, {}},
           Case{"AI without official", R"({"persistentT1": {"aiNeedsAttention": true}})", false, false, {R::aiAttention}},
           Case{"AI with official", R"({"persistentT1": {"aiNeedsAttention": true}})", true, false, {}},
           Case{"AI flag as 1", R"({"persistentT1": {"aiNeedsAttention": 1}})", false, false, {}},
           Case{"agents", R"({"persistentT1": {"agentPendingCount": 3}})", false, false, {R::agentAttention}},
           Case{"agents sandboxed", R"({"persistentT1": {"agentPendingCount": 3}})", false, true, {}},
           Case{"agents 0", R"({"persistentT1": {"agentPendingCount": 0}})", false, false, {}},
           Case{"agents negative", R"({"persistentT1": {"agentPendingCount": -1}})", false, false, {}},
           Case{"both", R"({"persistentT1": {"aiNeedsAttention": true, "agentPendingCount": 2}})", false, false,
                {R::aiAttention, R::agentAttention}},
       }) {
    SCOPED_TRACE(c.what);
    NativeSettingsReading reading;
    reading.snapshot = parseJSON(c.snapshot);
    reading.hasOfficial = c.official;
    reading.sandboxed = c.sandboxed;
    std::vector<NativeSettingsRow> found;
    for (const auto& row : NativeNeedsAttentionPane::rows(reading)) found.push_back(row.row);
    EXPECT_EQ(found, c.rows);
  }
  NativeSettingsReading reading;
  reading.snapshot = parseJSON(R"({"persistentT1": {"agentPendingCount": 3.9}})");
  const auto rows = NativeNeedsAttentionPane::rows(reading);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].text, "3 个工作区等待你确认");
}

}  // namespace

}  // namespace kw
