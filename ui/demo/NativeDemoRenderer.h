#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "character/render/NativePetRendering.h"

class QPainter;

namespace kw {

class ReduceMotionSetting;

// A character that needs no model, no rules and no GPU: a warm rounded
// body with two eyes and a mouth, painted with plain 2-D calls. The eyes
// follow the pointer a few points, close to a slit for "slow_blink" and
// flatten while the user is away; the mouth opens with the speech level and
// turns red for warm moods. The shell drives it like the full renderer.
//
// Geometry is in view points with the origin at the bottom left, as the
// rendering interface has it; painting turns it upside down for Qt. Main
// thread only.
class NativeDemoRenderer final : public NativePetRendering {
 public:
  // What the renderer reads of the system, replaceable for tests.
  struct Environment {
    // Seconds of monotonic time (the reaction transition runs on it).
    std::function<double()> uptime;
    // The desktop's reduce-motion choice; the character view's when unset.
    std::function<bool()> reduceMotion;
    // The pointer in view points (origin bottom left); Qt's cursor when unset.
    std::function<std::optional<NativePoint>()> pointer;
  };

  // `frame` is the widget's geometry in its parent (Qt's coordinates).
  explicit NativeDemoRenderer(const QRect& frame, Environment environment, QWidget* parent = nullptr);
  explicit NativeDemoRenderer(const QRect& frame, QWidget* parent = nullptr);
  ~NativeDemoRenderer() override;
  NativeDemoRenderer(const NativeDemoRenderer&) = delete;
  NativeDemoRenderer& operator=(const NativeDemoRenderer&) = delete;

  // The widget the container hosts (hidden until made visible). It is no
  // character view's presentation, so `view()` answers none and hosts use
  // this instead.
  QWidget* widget() const;

  // ---- NativePetRendering ----
  kw::PetPresentation* view() override { return nullptr; }
  NativeRect modelFrame() const override;
  NativePoint controlsAnchor() const override;
  std::string rendererStatus() const override { return "Native demonstration renderer"; }
  std::optional<std::string> rendererError() const override { return std::nullopt; }
  ErrorCallback onError() const override { return onError_; }
  void setOnError(ErrorCallback callback) override { onError_ = std::move(callback); }
  FrameCallback onFrame() const override { return onFrame_; }
  void setOnFrame(FrameCallback callback) override { onFrame_ = std::move(callback); }
  void setVisible(bool visible) override;
  void setAdaptiveRendering() override;
  void setRenderFPS(int fps) override;
  void setInteracting(bool interacting) override;
  void setFollowMouse(bool follow) override;
  void setMotionEnabled(bool enabled) override;
  void setModelScale(double scale) override;
  void setUserAway(bool away) override;
  void setMood(const std::string& mood, const std::string& intensity) override;
  void setSpeechActive(bool active) override;
  void setSpeechLevel(float level) override;
  void setSpeechMood(const std::optional<std::string>& mood) override;
  void setReaction(const std::optional<std::string>& reaction) override;
  std::uint8_t pixelAlpha(NativePoint point) override;
  bool saveSnapshot(const std::filesystem::path& file) override;
  kw::JSONValue::Object diagnostics() override;
  kw::JSONValue parameterCatalog() override;
  void parameterAction(const kw::JSONValue::Object& action) override;
  void shutdown() override;

  // Frames per second the frame timer runs at.
  int effectiveFPS() const;
  // Whether the frame timer runs.
  bool frameTimerActive() const { return timer_.isActive(); }
  double modelScale() const { return scale_; }
  // The eye openness of the last frame drawn, 0 to 1.
  double eyeOpenness() const { return eyeOpen_; }
  NativePoint gaze() const { return gaze_; }
  // One firing of the frame timer: the gaze, then a redraw.
  void frameTick();

 private:
  class View;
  // One frame into `painter`, over the whole widget.
  void draw(QPainter& painter);
  void restartTimer();
  void redrawIfVisible();
  double now() const;

  Environment environment_;
  // Deleted with the renderer, or earlier with a parent widget.
  QPointer<View> view_;
  std::unique_ptr<ReduceMotionSetting> reduceMotionSetting_;
  ErrorCallback onError_;
  FrameCallback onFrame_;
  double scale_ = 0.5;
  float level_ = 0;
  std::string mood_ = "neutral";
  std::string intensity_ = "medium";
  std::optional<std::string> speechMood_;
  std::optional<std::string> reaction_;
  bool motionEnabled_ = true;
  double eyeOpen_ = 1;
  double eyeFrom_ = 1;
  double reactionChangedAt_ = 0;
  bool away_ = false;
  bool speaking_ = false;
  bool visible_ = false;
  std::int64_t frames_ = 0;
  QTimer timer_;
  bool adaptive_ = true;
  bool interacting_ = false;
  bool followMouse_ = true;
  int requestedFPS_ = 60;
  NativePoint gaze_;
};

}  // namespace kw
