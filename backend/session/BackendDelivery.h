#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "backend/chat/ChatReplySuggestion.h"
#include "support/json/JSONValue.h"

namespace kw {

// An offer to switch on an optional capability, carried by a playback
// delivery. Built without a check; `isValid` tells the offers this program
// knows how to answer.
struct BackendCapabilityOffer {
  std::string capabilityId;
  std::string offerId;

  // One of the five known pairs: "calendar" and "music" at offer versions 1
  // and 2, "recording" at version 1, the id written
  // "capability_offer:<capability>:<version>".
  bool isValid() const;

  friend bool operator==(const BackendCapabilityOffer&, const BackendCapabilityOffer&) = default;
};

// A coding agent waiting for the user: the waits it stands for, in the
// order received, and the millisecond time after which it is stale.
struct BackendAgentWait {
  std::vector<std::string> waitIds;
  std::int64_t expiresAt = 0;

  friend bool operator==(const BackendAgentWait&, const BackendAgentWait&) = default;
};

// The relationship values before and after a delivery, and the stage it
// entered.
struct BackendBondStage {
  double previousBond = 0;
  double nextBond = 0;
  std::string enteredStage;

  friend bool operator==(const BackendBondStage&, const BackendBondStage&) = default;
};

// One ambient delivery queued for this device, at stage "attention" (only
// its ids: the character may signal that it has something to say) or
// "playback" (with the text to play). Texts are kept as received.
struct BackendDelivery {
  std::string candidateId;
  std::string deliveryId;
  std::string generation;
  std::string kind;  // "proactive" or "character"
  std::string mode;  // a free label; "agent_waiting" and "capability_offer" unlock their objects
  std::string stage;
  bool claimRequired = false;
  std::optional<std::string> text;
  std::optional<std::string> asideIntent;
  std::optional<std::string> presenceIntent;
  std::optional<std::string> mood;
  std::optional<BackendCapabilityOffer> capabilityOffer;
  std::optional<BackendAgentWait> agentWait;
  std::optional<BackendBondStage> bondStage;
  std::optional<std::vector<ChatReplySuggestion>> replySuggestions;

  // The strict reader. A breach of the member set is
  // "invalid_domain_response", of the bond stage "invalid_bond_stage", of a
  // reply suggestion that reader's own failure, and of any other rule
  // "invalid_delivery"; every BackendFailure carries only its code.
  static BackendDelivery read(const JSONValue& value);

  // Why one item of a delivery page is refused, or none when it reads. The
  // reason names at most one member name, and only one made of up to 64
  // ASCII letters, digits and "_" ("?" stands for any other). Never throws.
  static std::optional<std::string> problem(const JSONValue& item);

  friend bool operator==(const BackendDelivery&, const BackendDelivery&) = default;
};

// A claim on a playback delivery, or the receipt of its release.
struct BackendDeliveryClaim {
  std::string claimId;
  std::int64_t leaseUntil = 0;  // milliseconds since 1970

  friend bool operator==(const BackendDeliveryClaim&, const BackendDeliveryClaim&) = default;
};

}  // namespace kw
