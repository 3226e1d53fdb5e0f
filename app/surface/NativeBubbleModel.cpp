#include "app/surface/NativeBubbleModel.h"

#include <algorithm>

#include "support/async/CancellationError.h"
#include "support/text/Text.h"
#include "support/text/Whitespace.h"

struct NativeBubbleModel::Subscription::Observers {
  struct Entry {
    std::uint64_t id;
    std::function<void()> observer;
  };
  std::vector<Entry> entries;
  std::uint64_t nextId = 1;

  bool contains(std::uint64_t id) const {
    return std::any_of(entries.begin(), entries.end(), [id](const Entry& e) { return e.id == id; });
  }
};

NativeBubbleModel::Subscription::Subscription(Subscription&& other) noexcept
    : observers_(std::move(other.observers_)), id_(std::exchange(other.id_, 0)) {}

NativeBubbleModel::Subscription& NativeBubbleModel::Subscription::operator=(Subscription&& other) noexcept {
  if (this != &other) {
    cancel();
    observers_ = std::move(other.observers_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

NativeBubbleModel::Subscription::~Subscription() { cancel(); }

void NativeBubbleModel::Subscription::cancel() {
  if (auto observers = observers_.lock()) {
    std::erase_if(observers->entries, [this](const Observers::Entry& e) { return e.id == id_; });
  }
  observers_.reset();
  id_ = 0;
}

NativeBubbleModel::NativeBubbleModel() : observers_(std::make_shared<Subscription::Observers>()) {}

NativeBubbleModel::Subscription NativeBubbleModel::onChange(std::function<void()> observer) {
  const std::uint64_t id = observers_->nextId++;
  observers_->entries.push_back({id, std::move(observer)});
  return Subscription(observers_, id);
}

void NativeBubbleModel::changed() {
  // An observer may subscribe or cancel while being notified: walk a copy
  // and skip those cancelled by an earlier one.
  const std::shared_ptr<Subscription::Observers> observers = observers_;
  const std::vector<Subscription::Observers::Entry> snapshot = observers->entries;
  for (const auto& entry : snapshot) {
    if (entry.observer && observers->contains(entry.id)) entry.observer();
  }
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
  return nativeSpeechHoldDuration(mainText_ + asideText_);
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

double nativeSpeechHoldDuration(std::string_view text) {
  const std::size_t scalars = kw::text::scalarCount(kw::text::trimWhitespacesAndNewlines(text));
  if (scalars == 0) return 2.6;
  return std::max(std::min(2.2 + 0.07 * static_cast<double>(scalars), 9.0), 3.2);
}
