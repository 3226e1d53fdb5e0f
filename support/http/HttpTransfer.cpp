#include "support/http/HttpTransfer.h"

#include <curl/curl.h>

#include "support/http/HttpEngine.h"

namespace kw {

using detail::HttpTransferState;

HttpTransfer::HttpTransfer(std::shared_ptr<HttpTransferState> state) : state_(std::move(state)) {}
HttpTransfer::HttpTransfer(HttpTransfer&&) noexcept = default;

HttpTransfer& HttpTransfer::operator=(HttpTransfer&& other) noexcept {
  if (this != &other) {
    cancel();
    state_ = std::move(other.state_);
  }
  return *this;
}

HttpTransfer::~HttpTransfer() { cancel(); }

void HttpTransfer::cancel() {
  if (state_ && !state_->finished) detail::HttpEngine::shared().cancel(state_);
}

HttpTransfer::HeadAwaiter HttpTransfer::head() { return HeadAwaiter(state_); }
HttpTransfer::BodyAwaiter HttpTransfer::nextBody() { return BodyAwaiter(state_); }

HttpTransfer::Awaiter::Awaiter(std::shared_ptr<HttpTransferState> state, Goal goal)
    : state_(std::move(state)), goal_(goal) {}

namespace {
HttpTransferState::Goal stateGoal(bool head) {
  return head ? HttpTransferState::Goal::head : HttpTransferState::Goal::body;
}
}  // namespace

bool HttpTransfer::Awaiter::await_ready() const {
  std::lock_guard lock(state_->mutex);
  return state_->readyLocked(stateGoal(goal_ == Goal::head));
}

bool HttpTransfer::Awaiter::suspend(std::coroutine_handle<> handle, detail::TaskContext& context) {
  auto wait = suspension_.begin(handle, context);
  if (!wait) return false;  // cancelled already: await_resume throws
  std::weak_ptr<HttpTransferState> weak = state_;
  wait->setCancelHook([weak] {
    if (auto state = weak.lock()) {
      state->unpark();
      detail::HttpEngine::shared().cancel(state);
    }
  });
  state_->park(wait, stateGoal(goal_ == Goal::head));
  return true;
}

HttpHead HttpTransfer::HeadAwaiter::await_resume() {
  suspension_.end();
  std::lock_guard lock(state_->mutex);
  if (state_->head && !state_->headTaken) {
    state_->headTaken = true;
    state_->session->headsDelivered.fetch_add(1, std::memory_order_relaxed);
    return std::move(*state_->head);
  }
  if (state_->error) throw *state_->error;
  throw HttpError(HttpError::Kind::noAnswer, CURLE_GOT_NOTHING, "the transfer ended without an answer");
}

std::string HttpTransfer::BodyAwaiter::await_resume() {
  suspension_.end();
  std::lock_guard lock(state_->mutex);
  if (!state_->body.empty()) return std::exchange(state_->body, std::string());
  if (state_->error) throw *state_->error;
  return {};
}

}  // namespace kw
