#pragma once

#include "character/render/NativePetRendering.h"

// A renderer without a view whose model frame and controls anchor the test
// sets: the container reads nothing else of it.
class StandInRenderer : public NativePetRendering {
 public:
  NativeRect frame{75, 60, 200, 380};
  NativePoint anchor{175, 120};

  NativePetView* view() override { return nullptr; }
  NativeRect modelFrame() const override { return frame; }
  NativePoint controlsAnchor() const override { return anchor; }
  std::string rendererStatus() const override { return "stand-in"; }
  std::optional<std::string> rendererError() const override { return std::nullopt; }
  ErrorCallback onError() const override { return {}; }
  void setOnError(ErrorCallback) override {}
  FrameCallback onFrame() const override { return {}; }
  void setOnFrame(FrameCallback) override {}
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
};
