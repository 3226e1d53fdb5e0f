#include <gtest/gtest.h>

#include "character/render/NativePetRendering.h"
#include "tests/character/minimalrenderer/MinimalRenderer.h"

namespace kw {
namespace {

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
