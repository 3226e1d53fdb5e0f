#pragma once

#include <optional>
#include <string>

#include "support/json/Published.h"

namespace kw {

// The reply being spoken: its whole text, the part spoken and the aside
// shown beside it. The application and the chat page observe it.
class NativeSpokenReply {
 public:
  NativeSpokenReply() = default;
  NativeSpokenReply(const NativeSpokenReply&) = delete;
  NativeSpokenReply& operator=(const NativeSpokenReply&) = delete;

  [[nodiscard]] ObserverSubscription onWillChange(std::function<void()> observer) {
    return willChange_.subscribe(std::move(observer));
  }

  Published<std::optional<std::string>> text{willChange_, std::nullopt};
  Published<std::string> main{willChange_, ""};
  Published<std::string> aside{willChange_, ""};

  // Starts a reply: the parts of the previous one go first.
  void begin(const std::string& reply) {
    main.set("");
    aside.set("");
    text.set(reply);
  }
  // Ends the reply being spoken; nothing when none is.
  void end() {
    if (!text.get()) return;
    text.set(std::nullopt);
    main.set("");
    aside.set("");
  }

 private:
  WillChangeSignal willChange_;
};

}  // namespace kw
