#pragma once

#include <optional>
#include <string>
#include <utility>

#include "character/render/NativePetRendering.h"

namespace kw {

// A renderer that supplies only what every renderer must: no view, a model
// frame and controls anchor the test sets, and the callbacks it is given.
class MinimalRenderer : public NativePetRendering {
 public:
  NativeRect frame;
  NativePoint anchor;
  // What the stage last told it: whether to render, and where the user
  // works (none before the first surroundings sample).
  bool rendering = true;
  std::optional<std::optional<NativePoint>> sampledWorkPoint;

  kw::PetPresentation* view() override { return nullptr; }
  NativeRect modelFrame() const override { return frame; }
  NativePoint controlsAnchor() const override { return anchor; }
  std::string rendererStatus() const override { return "minimal"; }
  std::optional<std::string> rendererError() const override { return std::nullopt; }
  ErrorCallback onError() const override { return error_; }
  void setOnError(ErrorCallback callback) override { error_ = std::move(callback); }
  FrameCallback onFrame() const override { return frame_; }
  void setOnFrame(FrameCallback callback) override { frame_ = std::move(callback); }
  void setVisible(bool on) override { rendering = on; }
  void setSurroundings(bool, double, int, std::optional<NativePoint> point) override { sampledWorkPoint = point; }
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

}  // namespace kw
