#include "backend/session/BackendDelivery.h"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include "backend/chat/ChatPresenceIntent.h"
#include "backend/chat/ChatWire.h"
#include "backend/domainwire/MatterDocuments.h"
#include "backend/domainwire/NativeDomainWire.h"
#include "support/text/Text.h"

namespace kw {

namespace {

namespace wire = NativeDomainWire;

constexpr std::size_t kMaxText = 131072;
constexpr std::size_t kMaxLabel = 80;
constexpr std::size_t kMaxWaits = 20;

// The member sets of a delivery, chosen by its "stage": an attention
// delivery carries its ids alone.
constexpr std::array<std::string_view, 6> kAttentionKeys = {"candidateId", "deliveryId", "generation",
                                                            "kind",        "mode",       "stage"};
constexpr std::array<std::string_view, 9> kPlaybackKeys = {
    "candidateId", "deliveryId", "generation", "kind", "mode", "stage", "text", "presenceIntent", "mood"};
constexpr std::array<std::string_view, 6> kPlaybackOptionalKeys = {"asideIntent", "claimRequired", "replySuggestions",
                                                                   "bondStage",   "agentWait",     "capabilityOffer"};

struct KeySets {
  std::span<const std::string_view> required;
  std::span<const std::string_view> optional;

  bool lists(std::string_view key) const {
    return std::ranges::find(required, key) != required.end() || std::ranges::find(optional, key) != optional.end();
  }
  // The first name the object holds outside the sets, in code-point order:
  // the map keeps its names in byte order, which for UTF-8 is the same.
  const std::string* firstUnknown(const JSONValue::Object& members) const {
    for (const auto& [key, member] : members) {
      if (!lists(key)) return &key;
    }
    return nullptr;
  }
  // The first required name missing, in the order listed.
  std::optional<std::string_view> firstMissing(const JSONValue::Object& members) const {
    for (std::string_view key : required) {
      if (!members.contains(key)) return key;
    }
    return std::nullopt;
  }
};

bool isPlayback(const JSONValue& value) {
  const JSONValue* stage = value.find("stage");
  return stage && stage->string() && *stage->string() == "playback";
}

KeySets keySets(const JSONValue& value) {
  if (isPlayback(value)) return KeySets{kPlaybackKeys, kPlaybackOptionalKeys};
  return KeySets{kAttentionKeys, {}};
}

void rule(bool accepted) {
  if (!accepted) throw wire::failure("invalid_delivery");
}

bool isIdentity(const JSONValue& value) { return value.string() && ChatWire::identity(*value.string(), 128); }

bool hasLength(const std::string& text, std::size_t most) {
  const std::size_t units = text::utf16Length(text);
  return units >= 1 && units <= most;
}

bool isTextOf(const JSONValue& value, std::size_t most) { return value.string() && hasLength(*value.string(), most); }

// A given member that is null reads as absent.
std::optional<std::string> label(const JSONValue& value) {
  if (value.isNull()) return std::nullopt;
  rule(isTextOf(value, kMaxLabel));
  return *value.string();
}

BackendAgentWait readAgentWait(const JSONValue& value, const std::string& mode) {
  wire::exact(value, {"waitIds", "expiresAt"});
  rule(mode == "agent_waiting");
  const JSONValue::Array* ids = value.find("waitIds")->array();
  rule(ids && !ids->empty() && ids->size() <= kMaxWaits);
  BackendAgentWait wait;
  for (const JSONValue& id : *ids) {
    rule(isIdentity(id));
    wait.waitIds.push_back(*id.string());
  }
  const JSONValue& expiresAt = *value.find("expiresAt");
  rule(wire::isCount(expiresAt));
  wait.expiresAt = static_cast<std::int64_t>(*expiresAt.number());
  return wait;
}

BackendCapabilityOffer readCapabilityOffer(const JSONValue& value, const std::string& mode) {
  wire::exact(value, {"capabilityId", "offerId"});
  rule(mode == "capability_offer");
  const std::string* capability = value.find("capabilityId")->string();
  const std::string* offer = value.find("offerId")->string();
  rule(capability && offer);
  BackendCapabilityOffer result{*capability, *offer};
  rule(result.isValid());
  return result;
}

BackendBondStage readBondStage(const JSONValue& value) {
  wire::bondStagePlayback(value);
  return BackendBondStage{*value.find("previousBond")->number(), *value.find("nextBond")->number(),
                          *value.find("enteredStage")->string()};
}

// A member name that a reason may carry as it is.
bool isPlainKey(std::string_view key) {
  if (key.empty() || key.size() > 64) return false;
  for (char c : key) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!plain) return false;
  }
  return true;
}

}  // namespace

bool BackendCapabilityOffer::isValid() const {
  struct Known {
    std::string_view capability;
    int versions;
  };
  static constexpr std::array<Known, 3> known = {{{"calendar", 2}, {"music", 2}, {"recording", 1}}};
  for (const Known& entry : known) {
    if (capabilityId != entry.capability) continue;
    for (int version = 1; version <= entry.versions; ++version) {
      if (offerId == "capability_offer:" + capabilityId + ":" + std::to_string(version)) return true;
    }
  }
  return false;
}

BackendDelivery BackendDelivery::read(const JSONValue& value) {
  const bool playback = isPlayback(value);
  const KeySets sets = keySets(value);
  const JSONValue::Object* members = value.object();
  if (!members || sets.firstUnknown(*members) || sets.firstMissing(*members)) {
    throw wire::failure("invalid_domain_response");
  }

  BackendDelivery delivery;
  for (auto [key, field] :
       {std::pair{"candidateId", &delivery.candidateId}, std::pair{"deliveryId", &delivery.deliveryId},
        std::pair{"generation", &delivery.generation}}) {
    const JSONValue& member = *value.find(key);
    rule(isIdentity(member));
    *field = *member.string();
  }
  const JSONValue& kind = *value.find("kind");
  rule(kind.string() && text::isOneOf(*kind.string(), {"proactive", "character"}));
  delivery.kind = *kind.string();
  const JSONValue& mode = *value.find("mode");
  rule(isTextOf(mode, kMaxLabel));
  delivery.mode = *mode.string();

  if (!playback) {
    const JSONValue& stage = *value.find("stage");
    rule(stage.string() && *stage.string() == "attention");
    delivery.stage = "attention";
    return delivery;
  }
  delivery.stage = "playback";

  const JSONValue& text = *value.find("text");
  rule(isTextOf(text, kMaxText));
  delivery.text = *text.string();
  delivery.presenceIntent = label(*value.find("presenceIntent"));
  delivery.mood = label(*value.find("mood"));

  if (const JSONValue* aside = value.find("asideIntent")) {
    rule(aside->string() && presence::intentNamed(*aside->string()).has_value());
    delivery.asideIntent = *aside->string();
  }
  if (const JSONValue* claim = value.find("claimRequired")) {
    rule(claim->isBool());
    delivery.claimRequired = *claim->boolean();
  }
  if (const JSONValue* suggestions = value.find("replySuggestions")) {
    delivery.replySuggestions = ChatReplySuggestion::readList(*suggestions, "replySuggestions");
  }
  if (const JSONValue* stage = value.find("bondStage")) delivery.bondStage = readBondStage(*stage);
  if (const JSONValue* wait = value.find("agentWait")) delivery.agentWait = readAgentWait(*wait, delivery.mode);
  if (const JSONValue* offer = value.find("capabilityOffer")) {
    delivery.capabilityOffer = readCapabilityOffer(*offer, delivery.mode);
  }
  return delivery;
}

std::optional<std::string> BackendDelivery::problem(const JSONValue& item) {
  const JSONValue::Object* members = item.object();
  if (!members) return item.isNull() ? "null_item" : "not_object";
  const KeySets sets = keySets(item);
  if (const std::string* key = sets.firstUnknown(*members)) {
    return "unknown_field:" + (isPlainKey(*key) ? *key : std::string("?"));
  }
  if (std::optional<std::string_view> key = sets.firstMissing(*members)) return "missing_field:" + std::string(*key);
  try {
    read(item);
  } catch (const BackendFailure& failure) {
    return failure.code();
  } catch (const std::exception&) {
    return "invalid_delivery";
  }
  return std::nullopt;
}

}  // namespace kw
