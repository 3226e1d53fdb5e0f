#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "app/surface/NativeBubbleModel.h"
#include "backend/chat/ChatReplySuggestion.h"
#include "backend/chat/ReplySuggestionsView.h"
#include "support/async/Executor.h"
#include "support/async/Liveness.h"
#include "support/async/Spawn.h"
#include "support/async/Task.h"

namespace kw {

// Fetches the reply suggestions of one spoken reply while it is spoken and
// shows them only if they arrive in time: suggestions ready before the
// speech ends show 0.5 seconds after it ended, later ones at once, and
// nothing 1.5 seconds or more after it. Main thread only; its tasks run on
// the given (main) executor and are silenced by a new start or a cancel.
class NativeLateReplySuggestions {
 public:
  using Read = std::function<kw::Task<kw::ReplySuggestionsView>()>;
  using Show = std::function<void(std::vector<kw::ChatReplySuggestion>)>;

  static constexpr kw::Clock::Duration pollInterval = std::chrono::milliseconds(500);
  static constexpr kw::Clock::Duration revealDelay = std::chrono::milliseconds(500);
  static constexpr kw::Clock::Duration lateLimit = std::chrono::milliseconds(1500);

  explicit NativeLateReplySuggestions(kw::Executor& executor);
  ~NativeLateReplySuggestions();
  NativeLateReplySuggestions(const NativeLateReplySuggestions&) = delete;
  NativeLateReplySuggestions& operator=(const NativeLateReplySuggestions&) = delete;

  // Starts fetching for a new reply; `deliveryOffer` is the capability
  // offer the reply's delivery carries, if any: such a reply gets none.
  void start(const std::optional<BackendCapabilityOffer>& deliveryOffer, Read read, Show show);
  // The reply's speech ended; only the first call after a start counts.
  void speechFinished();
  // Forgets the current fetch.
  void cancel();

  // Whether a fetch is under way (a show callback is held).
  bool active() const { return static_cast<bool>(show_); }

 private:
  kw::Task<void> poll(std::uint64_t revision, Read read);
  kw::Task<void> revealLater(std::uint64_t revision, std::vector<kw::ChatReplySuggestion> deck);
  kw::Task<void> endPollingLater(std::uint64_t revision);
  bool endedTooLongAgo() const;
  void deliver(std::vector<kw::ChatReplySuggestion> deck);

  kw::Executor& executor_;
  kw::Liveness alive_;
  kw::TaskHandle<void> polling_;
  kw::TaskHandle<void> deadline_;
  kw::TaskHandle<void> reveal_;
  std::uint64_t revision_ = 1;
  std::optional<kw::Clock::TimePoint> endedAt_;
  std::optional<std::vector<kw::ChatReplySuggestion>> deck_;
  Show show_;
};

}  // namespace kw
