#include "app/surface/NativeLateReplySuggestions.h"

#include <utility>

#include "support/async/Cancellation.h"
#include "support/async/CancellationError.h"
#include "support/async/Sleep.h"

namespace kw {

NativeLateReplySuggestions::NativeLateReplySuggestions(kw::Executor& executor) : executor_(executor) {}

NativeLateReplySuggestions::~NativeLateReplySuggestions() { cancel(); }

void NativeLateReplySuggestions::cancel() {
  ++revision_;
  for (auto* task : {&polling_, &deadline_, &reveal_}) {
    if (*task) task->cancel();
    *task = {};
  }
  endedAt_.reset();
  deck_.reset();
  show_ = nullptr;
}

void NativeLateReplySuggestions::start(const std::optional<BackendCapabilityOffer>& deliveryOffer, Read read,
                                       Show show) {
  cancel();
  if (deliveryOffer) return;
  show_ = std::move(show);
  polling_ = kw::spawn(executor_, poll(revision_, std::move(read)));
}

bool NativeLateReplySuggestions::endedTooLongAgo() const {
  return endedAt_ && executor_.now() - *endedAt_ >= lateLimit;
}

void NativeLateReplySuggestions::deliver(std::vector<kw::ChatReplySuggestion> deck) {
  // The owner may start or cancel from inside its callback.
  Show show = show_;
  if (show) show(std::move(deck));
}

kw::Task<void> NativeLateReplySuggestions::poll(std::uint64_t revision, Read read) {
  const kw::LivenessToken alive = alive_.token();
  while (true) {
    if (!alive || co_await kw::isCancelled() || revision_ != revision) co_return;
    kw::ReplySuggestionsView view;
    try {
      auto pending = read();
      view = co_await pending;
    } catch (...) {
      co_return;  // a failed read ends the fetch without a word
    }
    if (!alive || co_await kw::isCancelled() || revision_ != revision) co_return;
    if (endedTooLongAgo()) co_return;
    switch (view.status) {
      case kw::ReplySuggestionsView::Status::ready:
        deck_ = view.replySuggestions.value_or(std::vector<kw::ChatReplySuggestion>{});
        if (endedAt_) {
          auto deck = std::move(*deck_);
          deck_.reset();
          deliver(std::move(deck));
        }
        co_return;
      case kw::ReplySuggestionsView::Status::none:
        co_return;
      case kw::ReplySuggestionsView::Status::pending:
        break;
    }
    try {
      co_await kw::sleep(pollInterval);
    } catch (const kw::CancellationError&) {
      co_return;
    }
  }
}

void NativeLateReplySuggestions::speechFinished() {
  if (endedAt_) return;
  endedAt_ = executor_.now();
  if (deck_) {
    auto deck = std::move(*deck_);
    deck_.reset();
    reveal_ = kw::spawn(executor_, revealLater(revision_, std::move(deck)));
  }
  deadline_ = kw::spawn(executor_, endPollingLater(revision_));
}

kw::Task<void> NativeLateReplySuggestions::revealLater(std::uint64_t revision,
                                                       std::vector<kw::ChatReplySuggestion> deck) {
  const kw::LivenessToken alive = alive_.token();
  try {
    co_await kw::sleep(revealDelay);
  } catch (const kw::CancellationError&) {
    co_return;
  }
  if (!alive || revision_ != revision || co_await kw::isCancelled()) co_return;
  deliver(std::move(deck));
}

kw::Task<void> NativeLateReplySuggestions::endPollingLater(std::uint64_t revision) {
  const kw::LivenessToken alive = alive_.token();
  try {
    co_await kw::sleep(lateLimit);
  } catch (const kw::CancellationError&) {
    co_return;
  }
  if (!alive || revision_ != revision) co_return;
  if (polling_) polling_.cancel();
}

}  // namespace kw
