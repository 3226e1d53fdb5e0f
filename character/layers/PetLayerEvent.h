#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "character/behaviour/NativePetBodyEvent.h"

namespace kw {

// A body event as a behaviour layer records it during a frame. Its texts
// are the layer's literals or names of the layer's table (PetLayerNames),
// so recording one allocates nothing; it becomes a NativePetBodyEvent when
// the layer's events are read.
struct PetLayerEvent {
  std::string_view event;
  std::string_view level;
  std::optional<std::string_view> kind;
  std::optional<std::string_view> status;
  std::optional<std::string_view> reason;
  std::optional<double> durationMs;

  NativePetBodyEvent toEvent() const {
    auto text = [](const std::optional<std::string_view>& view) -> std::optional<std::string> {
      if (!view) return std::nullopt;
      return std::string(*view);
    };
    return NativePetBodyEvent(std::string(event), std::string(level), text(kind), std::nullopt, std::nullopt,
                              text(status), text(reason), std::nullopt, std::nullopt, durationMs);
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
