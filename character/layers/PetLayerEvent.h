#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "character/behaviour/NativePetBodyEvent.h"

namespace kw {

// A body event as a frame records it, in a behaviour layer or in the idle
// director. Its texts are literals, names of the rules or names of the
// recorder's table (PetLayerNames), so recording one allocates nothing; it
// becomes a NativePetBodyEvent when the events are read. The director fills
// in the persona (`mode`) and the stage when it takes a layer's events.
struct PetLayerEvent {
  std::string_view event;
  std::string_view level;
  std::optional<std::string_view> kind;
  std::optional<std::string_view> mode;
  std::optional<std::string_view> stage;
  std::optional<std::string_view> status;
  std::optional<std::string_view> reason;
  std::optional<std::string_view> code;
  std::optional<std::int64_t> count;
  std::optional<double> durationMs;

  PetLayerEvent(std::string_view eventIn, std::string_view levelIn,
                std::optional<std::string_view> kindIn = std::nullopt)
      : event(eventIn), level(levelIn), kind(kindIn) {}
  // The same event with these texts too: a layer records one in a line.
  PetLayerEvent withStatus(std::optional<std::string_view> value) && {
    status = value;
    return std::move(*this);
  }
  PetLayerEvent withReason(std::optional<std::string_view> value) && {
    reason = value;
    return std::move(*this);
  }
  PetLayerEvent withDuration(std::optional<double> milliseconds) && {
    durationMs = milliseconds;
    return std::move(*this);
  }

  NativePetBodyEvent toEvent() const {
    auto text = [](const std::optional<std::string_view>& view) -> std::optional<std::string> {
      if (!view) return std::nullopt;
      return std::string(*view);
    };
    return NativePetBodyEvent(std::string(event), std::string(level), text(kind), text(mode), text(stage),
                              text(status), text(reason), text(code), count, durationMs);
  }
};

// The texts a layer's events carry that are not its own literals (moods,
// gazes, stickers): each is entered once and kept for the layer's life, so
// a text met again is found without allocating. Copies of a layer share the
// table, so the views their events hold stay valid in either.
class PetLayerNames {
 public:
  PetLayerNames() : names_(std::make_shared<std::set<std::string, std::less<>>>()) {}

  // `text` as a name of the table. Allocates only for a text not yet met.
  std::string_view operator()(std::string_view text) {
    auto it = names_->find(text);
    if (it == names_->end()) it = names_->emplace(text).first;
    return *it;
  }

 private:
  std::shared_ptr<std::set<std::string, std::less<>>> names_;
};

}  // namespace kw
