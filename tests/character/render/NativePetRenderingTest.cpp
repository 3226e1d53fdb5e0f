#include <gtest/gtest.h>

#include "character/render/NativePetRendering.h"

namespace kw {
namespace {

// A renderer that supplies only what every renderer must.
class MinimalRenderer : public NativePetRendering {
 public:
  NativePetView* view() override { return nullptr; }
  NativeRect modelFrame() const override { return {}; }
  NativePoint controlsAnchor() const override { return {}; }
  std::string rendererStatus() const override { return "minimal"; }
  std::optional<std::string> rendererError() const override { return std::nullopt; }
  ErrorCallback onError() const override { return error_; }
  void setOnError(ErrorCallback callback) override { error_ = std::move(callback); }
  FrameCallback onFrame() const override { return frame_; }
  void setOnFrame(FrameCallback callback) override { frame_ = std::move(callback); }
  void setVisible(bool) override {}
  void setAdaptiveRendering() override {}
  void setRenderFPS(int) override {}
  void setInteracting(bool) override {}
  void setFollowMouse(bool) override {}
  void setMotionEnabled(bool) override {}
  void setModelScale(double) override {}
  void setUserAway(bool) override {}
  void setMood(const std::string&, const std::string&) override {}
  void setSpeechActive(bool) override {}
  void setSpeechLevel(float) override {}
  void setSpeechMood(const std::optional<std::string>&) override {}
  void setReaction(const std::optional<std::string>&) override {}
  std::uint8_t pixelAlpha(NativePoint) override { return 0; }
  bool saveSnapshot(const std::filesystem::path&) override { return false; }
  kw::JSONValue::Object diagnostics() override { return {}; }
  kw::JSONValue parameterCatalog() override { return {}; }
  void parameterAction(const kw::JSONValue::Object&) override {}
  void shutdown() override {}

 private:
  ErrorCallback error_;
  FrameCallback frame_;
};

TEST(NativePetRendering, DefaultsAnswerNoneAndIgnoreWhatTheyAreGiven) {
  MinimalRenderer r;
  NativePetRendering& rendering = r;
  EXPECT_EQ(rendering.speechPlanGap(), std::nullopt);
  EXPECT_EQ(rendering.rendererErrorCode(), std::nullopt);
  EXPECT_EQ(rendering.bodyEventContext(), std::nullopt);
  EXPECT_NO_THROW(rendering.planSpeech({NativePetSpeechSegment{"hi", {}, {}, {}, {}}}, 0.2, 0.4));

  int delivered = 0;
  rendering.setOnBodyEvent([&](const NativePetBodyEvent&) { ++delivered; });
  EXPECT_FALSE(rendering.onBodyEvent());
  rendering.modifyOnBodyEvent([&](NativePetRendering::BodyEventCallback& c) {
    EXPECT_FALSE(c);
    c = [&](const NativePetBodyEvent&) { ++delivered; };
  });
  EXPECT_FALSE(rendering.onBodyEvent());
  EXPECT_EQ(delivered, 0);

  // The setters with defaults accept anything and change nothing.
  rendering.cancelSpeech();
  rendering.playBeat("star");
  rendering.receiveExpression({});
  rendering.setSurroundings(true, 12, 9, NativePoint{1, 2});
  rendering.setThinking(true);
  rendering.setDragging(true);
  rendering.setPlacement("corner_left");
  rendering.setCoaxTurn(0.5);
  rendering.setRelationshipStyle("boyish");
  rendering.setWeatherScore(0.3);
  EXPECT_EQ(rendering.rendererStatus(), "minimal");
}

TEST(NativePetRendering, CallbacksCanBeChangedInPlace) {
  MinimalRenderer r;
  int frames = 0;
  r.setOnFrame([&] { ++frames; });
  // Taking the callback away and putting it back, as a caller may.
  NativePetRendering::FrameCallback kept;
  r.modifyOnFrame([&](NativePetRendering::FrameCallback& c) { kept = std::exchange(c, nullptr); });
  EXPECT_FALSE(r.onFrame());
  r.setOnFrame(kept);
  r.onFrame()();
  EXPECT_EQ(frames, 1);
  std::string message;
  r.modifyOnError([&](NativePetRendering::ErrorCallback& c) { c = [&](const std::string& m) { message = m; }; });
  r.onError()("failed");
  EXPECT_EQ(message, "failed");
}

}  // namespace
}  // namespace kw
