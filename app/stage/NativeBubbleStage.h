#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/surface/NativeBubbleModel.h"
#include "support/async/Executor.h"
#include "support/async/Liveness.h"
#include "support/async/Spawn.h"
#include "support/json/JSONValue.h"

namespace kw {

// The speech bubble's panel and the reply-chip panel as the bubble stage
// drives them.
class NativeBubbleSurface {
 public:
  virtual ~NativeBubbleSurface();
  // Places the bubble above the character, shows it above the character
  // panel and marks the container's speech as visible.
  virtual void showBubblePanel() = 0;
  // Lets clicks through the bubble again, orders it out and clears the
  // container's speech mark.
  virtual void hideBubblePanel() = 0;
  virtual void positionBubble() = 0;
  // The reply chips are on screen.
  virtual bool suggestionsVisible() const = 0;
  // Uptime of the pointer's last hover over the character, its controls or
  // chips.
  virtual double lastHover() const = 0;
  // Hides the chip panel and resets its view.
  virtual void hideChips() = 0;
};

// Reveal, hold and hide of the speech bubble, and the bookkeeping of a reply
// offer's chips: each display segment types out over its duration, the
// bubble stays for as long as its text needs to be read (longer while chips
// wait for an answer, paused while the pointer rests on them), and each
// offer shown is logged once when it ends. Main executor only.
class NativeBubbleStage {
 public:
  // Seconds of each timed step.
  static constexpr double revealTick = 0.033;
  static constexpr double chipHoldTick = 0.1;
  static constexpr double shortestChipHold = 12;
  static constexpr double hoverGrace = 0.18;

  NativeBubbleStage(kw::Executor& executor, NativeBubbleModel& model, NativeBubbleSurface& surface);
  ~NativeBubbleStage();
  NativeBubbleStage(const NativeBubbleStage&) = delete;
  NativeBubbleStage& operator=(const NativeBubbleStage&) = delete;

  // The bubble may show: the character panel is visible and the user here.
  std::function<bool()> canShow;
  // The chat page mirrors what the bubble shows while a reply is spoken:
  // it answers whether a spoken reply is up, and takes each step.
  std::function<bool()> spokenReplyActive;
  std::function<void(bool aside, const std::string& text)> mirrorSpokenReply;
  // Called by hide, in the order the hide goes: the thinking state ends, the
  // running ambient or chat playback finishes, the store's speech text and
  // spoken reply end.
  std::function<void()> endThinking;
  std::function<void()> finishAmbientPlayback;
  std::function<void()> endSpokenReply;
  std::function<void()> finishPlayback;
  // The offer record written to the runtime log ("client.quick_reply.offer").
  std::function<void(kw::JSONValue::Object record)> logOffer;
  // Dismissed chips of a proactive delivery are settled with the player.
  std::function<void()> settleDismissedDelivery;

  // Shows the bubble panel above the character when it may show.
  void showBubble();
  // Types a display segment out over `duration` seconds, continuing from
  // the steps already on screen.
  void revealBubble(const std::string& text, bool aside, double duration);
  // Ends the reveal and shows the segment whole.
  void completeBubbleSegment();
  // Starts the countdown after which the bubble hides.
  void holdBubble(bool preview);
  // Hides the bubble and ends what belonged to it; the chips' offer ends with
  // the outcome and reason.
  void hideBubble(const std::string& outcome, const std::string& reason);
  bool revealing() const { return static_cast<bool>(revealTask_) && !revealTask_.isDone(); }
  bool holding() const { return static_cast<bool>(holdTask_) && !holdTask_.isDone(); }

  // --- The offer of reply chips ---
  // What the next offer answers: a delivery's id with the delivery's kind,
  // or a chat operation without one; ends the offer on screen first.
  void beginOffer(std::string sourceID, std::optional<std::string> deliveryKind);
  // Chips with these moves are on screen; an offer keeps its id while it is
  // shown again.
  void offerShown(std::vector<std::string> moves);
  // Ends the offer, logging it when it was shown.
  void clearReplySuggestions(const std::string& outcome, const std::string& reason);
  const std::optional<std::string>& offerID() const { return offerID_; }

 private:
  kw::Task<void> reveal(std::vector<std::string> steps, double start, double duration, bool aside,
                        kw::LivenessToken alive);
  kw::Task<void> hold(double duration, kw::LivenessToken alive);
  double now() const;

  kw::Executor& executor_;
  NativeBubbleModel& model_;
  NativeBubbleSurface& surface_;
  kw::TaskHandle<void> revealTask_;
  kw::TaskHandle<void> holdTask_;
  std::optional<std::string> offerID_;
  std::optional<std::string> offerSourceID_;
  std::optional<std::string> offerDeliveryKind_;
  std::vector<std::string> offerMoves_;
  kw::Liveness liveness_;
};

}  // namespace kw
