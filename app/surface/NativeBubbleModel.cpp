#include "app/surface/NativeBubbleModel.h"

#include <algorithm>

#include "features/voice/NativeBubblePacing.h"
#include "support/async/CancellationError.h"

namespace kw {

NativeBubbleModel::NativeBubbleModel() = default;

NativeBubbleModel::Subscription NativeBubbleModel::onChange(std::function<void()> observer) {
  return observers_.add(std::move(observer));
}

void NativeBubbleModel::changed() {
  observers_.forEach([](const std::function<void()>& observer) {
    if (observer) observer();
  });
}

void NativeBubbleModel::setMainText(std::string text) {
  mainText_ = std::move(text);
  changed();
}
void NativeBubbleModel::setAsideText(std::string text) {
  asideText_ = std::move(text);
  changed();
}
void NativeBubbleModel::setBondStage(std::optional<BackendBondStage> stage) {
  bondStage_ = std::move(stage);
  changed();
}
void NativeBubbleModel::setAgentHostApp(std::optional<std::string> app) {
  agentHostApp_ = std::move(app);
  changed();
}
void NativeBubbleModel::setCapabilityOffer(std::optional<BackendCapabilityOffer> offer) {
  capabilityOffer_ = std::move(offer);
  changed();
}
void NativeBubbleModel::setCapabilityOfferBusy(bool busy) {
  capabilityOfferBusy_ = busy;
  changed();
}
void NativeBubbleModel::setHovered(bool hovered) {
  hovered_ = hovered;
  changed();
}

bool NativeBubbleModel::opensChat() const { return !bondStage_ && !agentHostApp_ && !capabilityOffer_; }

double NativeBubbleModel::holdDuration(bool preview) const {
  if (bondStage_) return 600;
  if (preview) return 4;
  return NativeBubblePacing::holdDuration(mainText_ + asideText_);
}

void NativeBubbleModel::beginSegment(std::string text, bool aside) {
  if (std::optional<PendingSegment> pending = std::exchange(pendingSegment, std::nullopt)) {
    if (pending->aside) {
      setAsideText(std::move(pending->text));
    } else {
      setMainText(std::move(pending->text));
    }
  }
  if (!aside) setAsideText("");
  pendingSegment = PendingSegment{std::move(text), aside};
}

void NativeBubbleModel::showNotice(std::string text) {
  pendingSegment.reset();
  setAgentHostApp(std::nullopt);
  clearCapabilityOffer();
  setMainText(std::move(text));
  setAsideText("");
  spokenText.clear();
}

void NativeBubbleModel::clearCapabilityOffer() {
  setCapabilityOffer(std::nullopt);
  setCapabilityOfferBusy(false);
  offerActionApplied = false;
  openCapability = nullptr;
  answerOffer = nullptr;
}

bool NativeBubbleModel::holdsOffer(const BackendCapabilityOffer& offer) const {
  return capabilityOffer_ && *capabilityOffer_ == offer;
}

kw::Task<void> NativeBubbleModel::answerCapabilityOffer(bool accepted) {
  if (!capabilityOffer_ || capabilityOfferBusy_ || !answerOffer) co_return;
  const BackendCapabilityOffer offer = *capabilityOffer_;
  // Held here: clearing or replacing the offer while this runs drops the
  // model's callbacks, not the ones in flight.
  const auto open = openCapability;
  const auto answer = answerOffer;
  setCapabilityOfferBusy(true);

  std::exception_ptr failure;
  bool cancelled = false;
  try {
    if (accepted && !offerActionApplied) {
      if (open) {
        kw::Task<void> opening = open(offer.capabilityId);
        co_await opening;
      }
      if (holdsOffer(offer)) offerActionApplied = true;
    }
    kw::Task<void> answering = answer(offer, accepted);
    co_await answering;
  } catch (const kw::CancellationError&) {
    cancelled = true;
  } catch (...) {
    failure = std::current_exception();
  }

  if (failure || cancelled) {
    if (failure && onCapabilityOfferFailure) onCapabilityOfferFailure(failure);
    if (holdsOffer(offer)) setCapabilityOfferBusy(false);
    co_return;
  }
  if (holdsOffer(offer)) clearCapabilityOffer();
}

}  // namespace kw
