#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "backend/session/BackendDelivery.h"
#include "character/render/NativePetGeometry.h"
#include "support/async/Task.h"
#include "support/base/ObserverList.h"

namespace kw {

// The speech bubble's state. The owner writes texts, attachments and
// callbacks; the view draws it and redraws on every change of a published
// field. Main thread only.
class NativeBubbleModel {
 public:
  // Ends its observation when destroyed or cancelled.
  using Subscription = kw::ObserverSubscription;

  struct PendingSegment {
    std::string text;
    bool aside = false;
  };

  NativeBubbleModel();
  NativeBubbleModel(const NativeBubbleModel&) = delete;
  NativeBubbleModel& operator=(const NativeBubbleModel&) = delete;

  // Published fields: every write notifies the observers.
  const std::string& mainText() const { return mainText_; }
  void setMainText(std::string text);
  const std::string& asideText() const { return asideText_; }
  void setAsideText(std::string text);
  const std::optional<BackendBondStage>& bondStage() const { return bondStage_; }
  void setBondStage(std::optional<BackendBondStage> stage);
  const std::optional<std::string>& agentHostApp() const { return agentHostApp_; }
  void setAgentHostApp(std::optional<std::string> app);
  const std::optional<BackendCapabilityOffer>& capabilityOffer() const { return capabilityOffer_; }
  void setCapabilityOffer(std::optional<BackendCapabilityOffer> offer);
  bool capabilityOfferBusy() const { return capabilityOfferBusy_; }
  void setCapabilityOfferBusy(bool busy);
  bool hovered() const { return hovered_; }
  void setHovered(bool hovered);

  // Called after each write of a published field.
  [[nodiscard]] Subscription onChange(std::function<void()> observer);

  // Plain fields.
  std::string spokenText;  // the whole reply, for the chat page
  NativeRect bubbleFrame;  // the body in the panel's content coordinates, top-left origin
  std::function<void()> onOpenChat;
  bool offerActionApplied = false;  // an accept already opened the current offer's capability
  std::function<kw::Task<void>(std::string capabilityId)> openCapability;
  std::function<kw::Task<void>(BackendCapabilityOffer offer, bool accepted)> answerOffer;
  std::function<void(std::exception_ptr error)> onCapabilityOfferFailure;
  std::function<void()> onOpenAgent;
  std::function<void()> onReply;
  std::function<void()> onDismiss;
  std::optional<PendingSegment> pendingSegment;

  // A plain bubble: no bond stage, agent host or offer.
  bool opensChat() const;
  // Seconds the bubble stays: 600 with a bond stage, 4 for a preview, else
  // what the main text followed by the aside text needs.
  double holdDuration(bool preview) const;

  // Writes out the pending segment, empties the aside line for a main
  // segment and makes the new one pending; the reveal fills it in.
  void beginSegment(std::string text, bool aside);
  // Replaces the content with a one-off notice; a bond stage stays.
  void showNotice(std::string text);
  void clearCapabilityOffer();
  // Opens the capability (once per offer) on an accept, then sends the
  // answer. Never throws: a failure goes to onCapabilityOfferFailure and
  // leaves the offer to be answered again.
  kw::Task<void> answerCapabilityOffer(bool accepted);

 private:
  void changed();
  bool holdsOffer(const BackendCapabilityOffer& offer) const;

  std::string mainText_;
  std::string asideText_;
  std::optional<BackendBondStage> bondStage_;
  std::optional<std::string> agentHostApp_;
  std::optional<BackendCapabilityOffer> capabilityOffer_;
  bool capabilityOfferBusy_ = false;
  bool hovered_ = false;
  kw::ObserverList<std::function<void()>> observers_;
};

}  // namespace kw
