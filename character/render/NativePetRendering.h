#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "character/behaviour/NativePetBodyEvent.h"
#include "character/render/NativePetGeometry.h"
#include "character/render/PetPresentation.h"
#include "support/json/JSONValue.h"

namespace kw {

// The one interface between the application shell and whatever draws the
// character. All members are called on the main thread. Members with a
// body here are the interface's defaults, which a renderer may keep; the
// rest every renderer supplies.
class NativePetRendering {
 public:
  using ErrorCallback = std::function<void(const std::string& message)>;
  using FrameCallback = std::function<void()>;
  using BodyEventCallback = std::function<void(const kw::NativePetBodyEvent& event)>;

  virtual ~NativePetRendering();

  // Where the frames are shown; none when the renderer shows them nowhere
  // the windowing layer could place.
  virtual kw::PetPresentation* view() = 0;
  // Where the character lies inside the view, in view points.
  virtual NativeRect modelFrame() const = 0;
  // The point under the character where the controls hang.
  virtual NativePoint controlsAnchor() const = 0;
  virtual std::string rendererStatus() const = 0;
  virtual std::optional<std::string> rendererError() const = 0;
  virtual std::optional<std::string> rendererErrorCode() const;

  // The callbacks can be read, replaced, and changed in place (which is a
  // read followed by a write, so it has the write's effects).
  virtual ErrorCallback onError() const = 0;
  virtual void setOnError(ErrorCallback callback) = 0;
  void modifyOnError(const std::function<void(ErrorCallback&)>& change);
  virtual FrameCallback onFrame() const = 0;
  virtual void setOnFrame(FrameCallback callback) = 0;
  void modifyOnFrame(const std::function<void(FrameCallback&)>& change);
  // Default: reads as none, and a written callback is dropped.
  virtual BodyEventCallback onBodyEvent() const;
  virtual void setOnBodyEvent(BodyEventCallback callback);
  void modifyOnBodyEvent(const std::function<void(BodyEventCallback&)>& change);

  // The behaviour director's current (mode, stage).
  virtual std::optional<std::pair<std::string, std::string>> bodyEventContext() const;

  virtual void setVisible(bool visible) = 0;
  virtual void setAdaptiveRendering() = 0;
  virtual void setRenderFPS(int fps) = 0;
  virtual void setInteracting(bool interacting) = 0;
  virtual void setFollowMouse(bool follow) = 0;
  virtual void setMotionEnabled(bool enabled) = 0;
  virtual void setModelScale(double scale) = 0;
  virtual void setUserAway(bool away) = 0;
  virtual void setRelationshipStyle(const std::optional<std::string>& style);
  virtual void setWeatherScore(std::optional<double> score);
  virtual void setMood(const std::string& mood, const std::string& intensity) = 0;
  virtual void setSpeechActive(bool active) = 0;
  virtual void setSpeechLevel(float level) = 0;
  virtual void setSpeechMood(const std::optional<std::string>& mood) = 0;
  virtual std::optional<double> speechPlanGap() const;
  // May throw; the default plans nothing and never fails.
  virtual void planSpeech(const std::vector<kw::NativePetSpeechSegment>& segments, double audioDelay,
                          std::optional<double> gap);
  virtual void cancelSpeech();
  virtual void playBeat(const std::string& beat);
  virtual void receiveExpression(const kw::NativePetExpressionInput& input);
  virtual void setSurroundings(bool typing, double idleSeconds, int hour, std::optional<NativePoint> workPoint);
  virtual void setThinking(bool thinking);
  virtual void setDragging(bool dragging);
  virtual void setPlacement(const std::optional<std::string>& placement);
  virtual void setCoaxTurn(std::optional<double> turn);
  virtual void setReaction(const std::optional<std::string>& reaction) = 0;
  virtual std::uint8_t pixelAlpha(NativePoint point) = 0;
  virtual bool saveSnapshot(const std::filesystem::path& file) = 0;
  virtual kw::JSONValue::Object diagnostics() = 0;
  virtual kw::JSONValue parameterCatalog() = 0;
  // Throws kw::NativeError on failure.
  virtual void parameterAction(const kw::JSONValue::Object& action) = 0;
  virtual void shutdown() = 0;
};

}  // namespace kw
