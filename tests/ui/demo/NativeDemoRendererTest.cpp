#include "ui/demo/NativeDemoRenderer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <cmath>

#include "support/base/NativeError.h"
#include "tests/support/files/TemporaryFolder.h"

namespace kw {

namespace {

class NativeDemoRendererTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "kw_ui_demo_tests";
    static char* argv[] = {name, nullptr};
    // Made once and never destroyed: Qt's own statics may be gone by the
    // time static objects are torn down at exit.
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
  }

  // A 350 × 510 view on a clock, a reduce-motion switch and a pointer of
  // the test's.
  std::unique_ptr<NativeDemoRenderer> makeRenderer() {
    NativeDemoRenderer::Environment environment;
    environment.uptime = [this] { return uptime; };
    environment.reduceMotion = [this] { return reduceMotion; };
    environment.pointer = [this] { return pointer; };
    return std::make_unique<NativeDemoRenderer>(QRect(0, 0, 350, 510), environment);
  }

  // One frame, through the PNG snapshot.
  QImage frame(NativeDemoRenderer& renderer) {
    const std::filesystem::path file = folder / "frame.png";
    EXPECT_TRUE(renderer.saveSnapshot(file));
    QImage image(QString::fromStdString(file.string()));
    EXPECT_EQ(image.size(), QSize(350, 510));
    return image.convertToFormat(QImage::Format_ARGB32);
  }

  double uptime = 100;
  bool reduceMotion = false;
  std::optional<NativePoint> pointer;
  kw::testing::TemporaryFolder folder;
};

// Pixels of the 350 × 510 view at scale 0.5 (body 240 × 300 from x 55, y 70
// up), in Qt's top-left coordinates.
const QPoint bodyPoint(175, 200);
const QPoint eyeCentre(132, 245);  // the left eye, fully open
const QPoint mouthCentre(175, 309);
const QRgb eyeColour = qRgb(46, 46, 46);

bool near(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) <= 3 && std::abs(qGreen(a) - qGreen(b)) <= 3 &&
         std::abs(qBlue(a) - qBlue(b)) <= 3 && std::abs(qAlpha(a) - qAlpha(b)) <= 3;
}

TEST_F(NativeDemoRendererTest, FrameRateFollowsTheSettersAndOnlyAVisibleRendererTicks) {
  auto renderer = makeRenderer();
  EXPECT_EQ(renderer->effectiveFPS(), 30);
  EXPECT_FALSE(renderer->frameTimerActive()) << "hidden at first";

  struct Step {
    const char* name;
    std::function<void(NativeDemoRenderer&)> apply;
    int fps;
  };
  const Step steps[] = {
      {"fixed 0 is 1", [](auto& r) { r.setRenderFPS(0); }, 1},
      {"fixed 120 is 60", [](auto& r) { r.setRenderFPS(120); }, 60},
      {"fixed while away", [](auto& r) { r.setUserAway(true); }, 60},
      {"adaptive while away", [](auto& r) { r.setAdaptiveRendering(); }, 12},
      {"speaking while away", [](auto& r) { r.setSpeechActive(true); }, 30},
      {"silent again", [](auto& r) { r.setSpeechActive(false); }, 12},
      {"interacting while away", [](auto& r) { r.setInteracting(true); }, 30},
      {"back",
       [](auto& r) {
         r.setInteracting(false);
         r.setUserAway(false);
       },
       30},
  };
  for (const Step& step : steps) {
    step.apply(*renderer);
    EXPECT_EQ(renderer->effectiveFPS(), step.fps) << step.name;
    EXPECT_EQ(renderer->diagnostics().at("fps").number(), step.fps) << step.name;
  }

  renderer->setVisible(true);
  EXPECT_TRUE(renderer->frameTimerActive());
  EXPECT_TRUE(renderer->widget()->isVisible() || !renderer->widget()->isHidden());
  int frames = 0;
  renderer->setOnFrame([&frames] { ++frames; });
  renderer->setOnError([](const std::string&) {});
  renderer->shutdown();
  EXPECT_FALSE(renderer->frameTimerActive());
  EXPECT_TRUE(renderer->widget()->isHidden());
  EXPECT_FALSE(renderer->onFrame());
  EXPECT_FALSE(renderer->onError());
  renderer->setVisible(true);
  EXPECT_TRUE(renderer->frameTimerActive()) << "shown again after a shutdown";
}

TEST_F(NativeDemoRendererTest, ModelFrameScaleAndHitShape) {
  auto renderer = makeRenderer();
  EXPECT_EQ(renderer->modelFrame(), (NativeRect{55, 70, 240, 300}));
  EXPECT_EQ(renderer->controlsAnchor(), (NativePoint{175, 70}));

  const std::pair<double, double> scales[] = {{2, 1}, {0.1, 0.25}, {0.7, 0.7}, {NAN, 0.25}};
  for (const auto& [asked, stored] : scales) {
    renderer->setModelScale(asked);
    EXPECT_EQ(renderer->modelScale(), stored) << asked;
  }
  renderer->setModelScale(1);
  EXPECT_EQ(renderer->modelFrame(), (NativeRect{35, 70, 280, 350})) << "limited by 0.8 of the view's width";

  renderer->setModelScale(0.5);
  const NativeRect body = renderer->modelFrame();
  EXPECT_EQ(renderer->pixelAlpha({body.midX(), body.midY()}), 255);
  EXPECT_EQ(renderer->pixelAlpha({body.midX(), body.y + 0.5}), 255) << "the middle of the bottom edge";
  for (const NativePoint corner :
       {NativePoint{body.x, body.y}, NativePoint{body.x + body.width, body.y},
        NativePoint{body.x, body.y + body.height}, NativePoint{body.x + body.width, body.y + body.height}}) {
    EXPECT_EQ(renderer->pixelAlpha(corner), 0) << corner.x << "," << corner.y;
  }
  EXPECT_EQ(renderer->pixelAlpha({body.x - 1, body.midY()}), 0);
}

TEST_F(NativeDemoRendererTest, SlowBlinkClosesTheEyesOverTheTransition) {
  auto renderer = makeRenderer();
  renderer->setVisible(true);
  renderer->setReaction("slow_blink");
  frame(*renderer);
  EXPECT_DOUBLE_EQ(renderer->eyeOpenness(), 1) << "no time has passed";
  uptime += 0.19;
  frame(*renderer);
  EXPECT_NEAR(renderer->eyeOpenness(), 1 - 0.85 * (1 - std::pow(0.5, 3)), 1e-9);
  uptime += 0.19;
  QImage closed = frame(*renderer);
  EXPECT_DOUBLE_EQ(renderer->eyeOpenness(), 0.15);
  EXPECT_FALSE(near(closed.pixel(eyeCentre), eyeColour)) << "a slit, below the open eye's middle";

  // While speaking the eyes are drawn open whatever the reaction.
  renderer->setSpeechActive(true);
  EXPECT_TRUE(near(frame(*renderer).pixel(eyeCentre), eyeColour));
  renderer->setSpeechActive(false);

  // Reopening starts from where the eyes are.
  renderer->setReaction(std::nullopt);
  frame(*renderer);
  EXPECT_DOUBLE_EQ(renderer->eyeOpenness(), 0.15);
  uptime += 1;
  EXPECT_TRUE(near(frame(*renderer).pixel(eyeCentre), eyeColour));
  EXPECT_DOUBLE_EQ(renderer->eyeOpenness(), 1);
}

TEST_F(NativeDemoRendererTest, ReduceMotionAndDisabledMotion) {
  auto renderer = makeRenderer();
  reduceMotion = true;
  renderer->setReaction("slow_blink");
  frame(*renderer);
  EXPECT_DOUBLE_EQ(renderer->eyeOpenness(), 0.15) << "at once under reduce motion";

  auto still = makeRenderer();
  still->setMotionEnabled(false);
  still->setReaction("slow_blink");
  uptime += 1;
  frame(*still);
  EXPECT_DOUBLE_EQ(still->eyeOpenness(), 1);
}

TEST_F(NativeDemoRendererTest, SnapshotShowsBodyEyesAndAMouthThatTurnsRedForWarmMoods) {
  auto renderer = makeRenderer();
  QImage image = frame(*renderer);
  EXPECT_EQ(qAlpha(image.pixel(2, 2)), 0) << "clear around the body";
  EXPECT_TRUE(near(image.pixel(bodyPoint), qRgb(242, 194, 110)));
  EXPECT_TRUE(near(image.pixel(eyeCentre), eyeColour));
  EXPECT_TRUE(near(image.pixel(mouthCentre), eyeColour));

  const QRgb red = qRgb(251, 99, 67);  // system red at 0.7 over the body
  renderer->setSpeechMood("playful");
  EXPECT_TRUE(near(frame(*renderer).pixel(mouthCentre), red)) << "the speech mood wins over a neutral mood";
  renderer->setSpeechMood(std::nullopt);
  EXPECT_TRUE(near(frame(*renderer).pixel(mouthCentre), eyeColour));
  renderer->setMood("proud", "high");
  EXPECT_TRUE(near(frame(*renderer).pixel(mouthCentre), red));
  renderer->setSpeechMood("neutral");
  EXPECT_TRUE(near(frame(*renderer).pixel(mouthCentre), eyeColour));

  // Away: a paler body and flat eyes.
  renderer->setUserAway(true);
  image = frame(*renderer);
  EXPECT_EQ(qAlpha(image.pixel(bodyPoint)), 166);
  EXPECT_FALSE(near(image.pixel(eyeCentre), eyeColour));

  // The mouth opens with the speech level while speaking, and never beyond it.
  renderer->setUserAway(false);
  renderer->setSpeechMood(std::nullopt);
  renderer->setMood("neutral", "medium");
  renderer->setSpeechActive(true);
  renderer->setSpeechLevel(7);
  EXPECT_EQ(renderer->diagnostics().at("speechLevel").number(), 1.0);
  image = frame(*renderer);
  EXPECT_TRUE(near(image.pixel(175, 311 - 26), eyeColour)) << "30 points tall at full level";
  EXPECT_FALSE(near(image.pixel(175, 311 - 34), eyeColour));

  EXPECT_FALSE(renderer->saveSnapshot(folder / "missing" / "frame.png"));
}

TEST_F(NativeDemoRendererTest, GazeFollowsThePointerWithinItsLimits) {
  auto renderer = makeRenderer();
  renderer->setVisible(true);
  pointer = NativePoint{175 + 600, 220 - 600};
  renderer->frameTick();
  EXPECT_EQ(renderer->gaze(), (NativePoint{4, -3}));
  pointer = NativePoint{175 - 60, 220 + 30};
  renderer->frameTick();
  EXPECT_EQ(renderer->gaze(), (NativePoint{-1, 0.5}));
  renderer->setFollowMouse(false);
  EXPECT_EQ(renderer->gaze(), (NativePoint{0, 0}));
  renderer->frameTick();
  EXPECT_EQ(renderer->gaze(), (NativePoint{0, 0}));
}

TEST_F(NativeDemoRendererTest, DiagnosticsCallbacksAndParameters) {
  auto renderer = makeRenderer();
  const kw::JSONValue::Object fresh = renderer->diagnostics();
  EXPECT_EQ(kw::JSONValue(fresh), kw::JSONValue::object({{"renderer", "Native demonstration renderer"},
                                                         {"frames", 0},
                                                         {"active", false},
                                                         {"mood", "neutral"},
                                                         {"intensity", "medium"},
                                                         {"speechLevel", 0.0},
                                                         {"parametersSupported", false},
                                                         {"fps", 30},
                                                         {"followMouse", true},
                                                         {"interacting", false}}));
  int frames = 0;
  renderer->setOnFrame([&frames] { ++frames; });
  frame(*renderer);
  frame(*renderer);
  EXPECT_EQ(frames, 2);
  EXPECT_EQ(renderer->diagnostics().at("frames").number(), 2);

  renderer->setOnBodyEvent([](const kw::NativePetBodyEvent&) {});
  EXPECT_FALSE(renderer->onBodyEvent()) << "this renderer emits no body events";

  EXPECT_EQ(renderer->parameterCatalog(),
            kw::JSONValue::object({{"supported", false}, {"parameters", kw::JSONValue::Array{}}}));
  for (const kw::JSONValue::Object& action :
       {kw::JSONValue::Object{}, kw::JSONValue::Object{{"action", "set"}, {"id", "ParamAngleX"}}}) {
    try {
      renderer->parameterAction(action);
      ADD_FAILURE() << "parameter actions are not supported";
    } catch (const kw::NativeError& error) {
      EXPECT_EQ(error, kw::NativeError("renderer_parameters_unsupported"));
    }
  }
  renderer->planSpeech({}, 0, std::nullopt);  // ignored, never fails
}

}  // namespace

}  // namespace kw
