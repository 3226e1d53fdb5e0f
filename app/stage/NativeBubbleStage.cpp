#include "app/stage/NativeBubbleStage.h"

#include <algorithm>
#include <cmath>

#include "features/voice/NativeBubblePacing.h"
#include "support/async/CancellationError.h"
#include "support/async/Sleep.h"
#include "support/base/UUID.h"

namespace kw {

NativeBubbleSurface::~NativeBubbleSurface() = default;

NativeBubbleStage::NativeBubbleStage(kw::Executor& executor, NativeBubbleModel& model, NativeBubbleSurface& surface)
    : executor_(executor), model_(model), surface_(surface) {}

NativeBubbleStage::~NativeBubbleStage() {
  if (revealTask_) revealTask_.cancel();
  if (holdTask_) holdTask_.cancel();
}

double NativeBubbleStage::now() const { return kw::secondsFromDuration(executor_.now().time_since_epoch()); }

void NativeBubbleStage::showBubble() {
  if (!canShow || canShow()) surface_.showBubblePanel();
}

void NativeBubbleStage::revealBubble(const std::string& text, bool aside, double duration) {
  if (revealTask_) revealTask_.cancel();
  if (holdTask_) holdTask_.cancel();
  model_.beginSegment(text, aside);
  // The steps the line on screen already shows are not typed again.
  const std::string& shown = aside ? model_.asideText() : model_.mainText();
  std::vector<std::string> steps = NativeBubblePacing::revealSteps(text);
  const auto firstNew = std::ranges::find_if(steps, [&](const std::string& step) { return !shown.starts_with(step); });
  steps.erase(steps.begin(), firstNew);
  showBubble();
  if (aside && spokenReplyActive && spokenReplyActive() && mirrorSpokenReply) {
    mirrorSpokenReply(false, model_.mainText());
  }
  revealTask_ = kw::spawn(executor_, reveal(std::move(steps), now(), duration, aside, liveness_.token()));
  surface_.positionBubble();
}

kw::Task<void> NativeBubbleStage::reveal(std::vector<std::string> steps, double start, double duration, bool aside,
                                         kw::LivenessToken alive) {
  if (steps.empty()) co_return;
  const std::size_t n = steps.size();
  std::optional<std::size_t> shown;
  while (alive) {
    const double elapsed = now() - start;
    std::size_t index = n - 1;
    if (n != 1 && duration > 0 && elapsed < duration) {
      const double at = std::floor(elapsed / duration * static_cast<double>(n));
      index = std::min(static_cast<std::size_t>(std::max(at, 0.0)), n - 1);
    }
    if (shown != index) {
      shown = index;
      if (aside) {
        model_.setAsideText(steps[index]);
      } else {
        model_.setMainText(steps[index]);
      }
      if (spokenReplyActive && spokenReplyActive() && mirrorSpokenReply) mirrorSpokenReply(aside, steps[index]);
    }
    if (index == n - 1) co_return;
    try {
      co_await kw::sleep(kw::durationFromSeconds(revealTick));
    } catch (const kw::CancellationError&) {
      co_return;
    }
  }
}

void NativeBubbleStage::completeBubbleSegment() {
  if (revealTask_) revealTask_.cancel();
  revealTask_ = {};
  if (std::optional<NativeBubbleModel::PendingSegment> pending = std::exchange(model_.pendingSegment, std::nullopt)) {
    if (pending->aside) {
      model_.setAsideText(std::move(pending->text));
    } else {
      model_.setMainText(std::move(pending->text));
    }
  }
}

void NativeBubbleStage::holdBubble(bool preview) {
  if (holdTask_) holdTask_.cancel();
  holdTask_ = kw::spawn(executor_, hold(model_.holdDuration(preview), liveness_.token()));
}

kw::Task<void> NativeBubbleStage::hold(double duration, kw::LivenessToken alive) {
  try {
    if (surface_.suggestionsVisible()) {
      // The clock stops while the pointer rests on the chips: the user is
      // reading them.
      double remaining = std::max(duration, shortestChipHold);
      double last = now();
      while (true) {
        co_await kw::sleep(kw::durationFromSeconds(chipHoldTick));
        if (!alive) co_return;
        const double t = now();
        if (!(surface_.suggestionsVisible() && t - surface_.lastHover() <= hoverGrace)) {
          remaining -= std::max(t - last, 0.0);
        }
        last = t;
        if (remaining <= 0) break;
      }
    } else {
      co_await kw::sleep(kw::durationFromSeconds(duration));
      if (!alive) co_return;
    }
  } catch (const kw::CancellationError&) {
    co_return;
  }
  hideBubble("expired", "withdrawn");
}

void NativeBubbleStage::hideBubble(const std::string& outcome, const std::string& reason) {
  clearReplySuggestions(outcome, reason);
  if (endThinking) endThinking();
  if (finishAmbientPlayback) finishAmbientPlayback();
  model_.setBondStage(std::nullopt);
  model_.setAgentHostApp(std::nullopt);
  model_.clearCapabilityOffer();
  model_.spokenText.clear();
  if (revealTask_) revealTask_.cancel();
  revealTask_ = {};
  model_.pendingSegment.reset();
  if (holdTask_) holdTask_.cancel();
  holdTask_ = {};
  surface_.hideBubblePanel();
  if (endSpokenReply) endSpokenReply();
  if (finishPlayback) finishPlayback();
}

void NativeBubbleStage::beginOffer(std::string sourceID, std::optional<std::string> deliveryKind) {
  clearReplySuggestions("expired", "withdrawn");
  offerSourceID_ = std::move(sourceID);
  offerDeliveryKind_ = std::move(deliveryKind);
}

void NativeBubbleStage::offerShown(std::vector<std::string> moves) {
  if (!offerID_) offerID_ = kw::makeLowerCaseUUID();
  offerMoves_ = std::move(moves);
}

void NativeBubbleStage::clearReplySuggestions(const std::string& outcome, const std::string& reason) {
  if (offerID_ && logOffer) {
    std::string kind;
    for (const std::string& move : offerMoves_) kind += (kind.empty() ? "" : ":") + move;
    kw::JSONValue::Object record{{"operationId", *offerID_},
                                 {"kind", kind},
                                 {"status", outcome},
                                 {"stage", offerDeliveryKind_ ? "proactive" : "user_chat"},
                                 {"reason", reason}};
    if (offerSourceID_) record["idempotencyKey"] = *offerSourceID_;
    logOffer(std::move(record));
  }
  const bool chipsUp = surface_.suggestionsVisible();
  if (chipsUp && outcome == "dismissed" && offerDeliveryKind_ == "proactive" && settleDismissedDelivery) {
    settleDismissedDelivery();
  }
  offerID_.reset();
  offerSourceID_.reset();
  offerMoves_.clear();
  offerDeliveryKind_.reset();
  surface_.hideChips();
}

}  // namespace kw
