#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/surface/NativePetPolicyRules.h"
#include "character/render/NativePetGeometry.h"
#include "support/json/JSONValue.h"

namespace kw {

// The shell's pure decisions: the first presentation, whether the character
// takes the mouse, how frames stay on a screen, where the character leans,
// its frame rate, how a touch is answered and described, and the
// application information document. No clock and no I/O: callers pass the
// time, the screens and the documents in. Rectangles are screen points,
// origin at the bottom left, y up.
struct NativeWindowPolicy {
  static constexpr std::uint8_t alphaThreshold = 10;
  static constexpr double dragSlopPoints = 4;
  static constexpr int restingRenderFPS = 15;

  // "quiet", "workspace" or "pet-only".
  static std::string startup(bool quiet, bool login, bool onboardingComplete, bool openWorkspaceOnLaunch);
  static bool startupPetVisible(const std::string& startup, bool onboardingComplete, bool brannockVisible);
  static bool renders(bool visible, bool quitting) { return visible && !quitting; }

  static bool acceptsMouse(std::uint8_t alpha, bool controls, bool dragging, bool input);
  static bool continuesDrag(bool dragging, NativePoint start, NativePoint current);
  static bool speechBubbleAcceptsMouse(NativePoint point, const NativeRect& bubble);
  static bool speechBubbleOpensChat(bool bondStage, bool agentWaiting, bool capabilityOffer);
  static bool shouldFinishPlaybackImmediately(bool petVisible, bool speechAccepted);

  static int renderFPS(bool powerSaving) { return powerSaving ? 30 : 60; }
  static int adaptiveRenderFPS(bool visible, bool speaking, bool interacting, bool resting);

  // The screen the window is most on (ties: the nearer centre, then the
  // earlier screen); none for no screens.
  static std::optional<NativeRect> screen(const NativeRect& frame, const std::vector<NativeRect>& screens);
  // The frame shrunk to its screen and moved inside it.
  static NativeRect constrain(const NativeRect& frame, const std::vector<NativeRect>& screens);
  // The character's window moved so that its content (window coordinates)
  // stays on screen; the size never changes.
  static NativeRect constrainPet(const NativeRect& frame, const NativeRect& content,
                                 const std::vector<NativeRect>& screens);
  // The smallest rectangle holding both; an empty one adds nothing.
  static NativeRect unionRect(const NativeRect& a, const NativeRect& b);
  // "left", "right", "corner_left", "corner_right" or none.
  static std::optional<std::string> placement(const NativeRect& model, const NativeRect& visibleFrame);

  static std::optional<std::string> touchReaction(const std::optional<std::string>& mood,
                                                  const std::optional<std::string>& relationshipStyle,
                                                  const NativePetPolicyRules& rules);
  static JSONValue touchDestination(NativePoint center, const NativeRect& visibleFrame, bool changedDisplay);

  // The application information document of "app.info".
  static JSONValue appInfo(const JSONValue::Object& bundle, const JSONValue& build, bool isPackaged,
                           const std::string& arch, const JSONValue& updater);
};

// The progress of a coaxing tap sequence: the character turned away and
// won back tap by tap.
struct NativeCoaxTapState {
  // Seconds after a win during which taps only glance, and after which a
  // tap starts over.
  static constexpr double wonSpan = 3.5;
  // Seconds without a tap after which coaxing starts over.
  static constexpr double idleSpan = 12;

  std::optional<double> turn;
  std::optional<double> lastTap;
  std::optional<double> wonAt;
  bool requested = false;
  std::int64_t tapCount = 0;

  // "coax_turned_away", "coax_step" or "coax_won"; `now` is uptime seconds.
  std::string tap(double now, const std::optional<std::string>& relationshipStyle, const NativePetPolicyRules& rules);
  bool operator==(const NativeCoaxTapState&) const = default;

 private:
  void reset();
};

// Taps counted towards the next wink.
struct NativeWinkCounter {
  std::int64_t count = 0;
};

}  // namespace kw
