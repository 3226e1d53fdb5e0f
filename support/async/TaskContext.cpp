#include "support/async/TaskContext.h"

#include <algorithm>

#include "support/async/CancellationError.h"

namespace kw::detail {

TaskContext::TaskContext(Executor& executor) : executor_(&executor) {}

TaskContext::~TaskContext() = default;

bool TaskContext::isDone() const {
  std::lock_guard lock(mutex_);
  return done_;
}

void TaskContext::cancel() {
  std::shared_ptr<WaitState> wait;
  {
    std::lock_guard lock(mutex_);
    if (done_) return;
    cancelled_.store(true, std::memory_order_release);
    wait = wait_.lock();
  }
  if (wait) wait->cancel();
}

namespace {

// Abandons a task whose first step was dropped without running (its executor
// went away first), so that its joiners are not left waiting.
struct StartGuard {
  explicit StartGuard(std::shared_ptr<TaskContext> task) : context(std::move(task)) {}
  ~StartGuard() {
    if (context) context->abandon();
  }
  std::shared_ptr<TaskContext> context;
};

}  // namespace

void TaskContext::start() {
  auto guard = std::make_shared<StartGuard>(shared_from_this());
  executor_->post([guard] {
    auto self = std::move(guard->context);
    self->rootHandle().resume();
    self->afterResume();
  });
}

void TaskContext::registerWait(const std::shared_ptr<WaitState>& wait) {
  bool cancelled;
  {
    std::lock_guard lock(mutex_);
    wait_ = wait;
    cancelled = cancelled_.load(std::memory_order_acquire);
  }
  // A cancel() that ran before this registration saw no wait to end.
  if (cancelled) wait->cancel();
}

void TaskContext::unregisterWait(const WaitState* wait) {
  std::lock_guard lock(mutex_);
  if (wait_.lock().get() == wait) wait_.reset();
}

void TaskContext::addJoiner(const std::shared_ptr<WaitState>& joiner) {
  {
    std::lock_guard lock(mutex_);
    if (!done_) {
      joiners_.push_back(joiner);
      return;
    }
  }
  joiner->complete();
}

void TaskContext::removeJoiner(const WaitState* joiner) {
  std::shared_ptr<WaitState> removed;
  std::lock_guard lock(mutex_);
  auto found = std::find_if(joiners_.begin(), joiners_.end(), [&](const auto& j) { return j.get() == joiner; });
  if (found == joiners_.end()) return;
  removed = std::move(*found);
  joiners_.erase(found);
}

void TaskContext::markRootEnded() {
  std::lock_guard lock(mutex_);
  rootEnded_ = true;
  endedOn_ = std::this_thread::get_id();
}

void TaskContext::afterResume() {
  {
    std::lock_guard lock(mutex_);
    // On a worker pool the thread that suspended the task may get here after
    // another thread has already resumed it and run it to its end.
    if (!rootEnded_ || collecting_ || endedOn_ != std::this_thread::get_id()) return;
    collecting_ = true;
  }
  collectResult();
  finishCollecting();
}

void TaskContext::abandon() {
  {
    std::lock_guard lock(mutex_);
    if (collecting_) return;
    collecting_ = true;
  }
  abandonResult();
  finishCollecting();
}

void TaskContext::finishCollecting() {
  std::vector<std::shared_ptr<WaitState>> joiners;
  {
    std::lock_guard lock(mutex_);
    done_ = true;
    joiners.swap(joiners_);
    wait_.reset();
  }
  for (auto& joiner : joiners) joiner->complete();
}

WaitState::WaitState(std::coroutine_handle<> handle, std::shared_ptr<TaskContext> context)
    : handle_(handle), context_(std::move(context)) {}

WaitState::~WaitState() {
  if (handle_) context_->abandon();
}

bool WaitState::claim(State to) {
  std::lock_guard lock(mutex_);
  if (state_ != State::waiting) return false;
  state_ = to;
  return true;
}

bool WaitState::complete() { return complete(shared_from_this()); }

bool WaitState::complete(std::shared_ptr<WaitState> wait) {
  if (!wait->claim(State::completed)) return false;
  Executor& executor = wait->context_->executor();
  executor.post([self = std::move(wait)] { self->resumeNow(); });
  return true;
}

bool WaitState::completeHere() {
  if (!claim(State::completed)) return false;
  resumeNow();
  return true;
}

bool WaitState::cancel() {
  std::function<void()> hook;
  {
    std::lock_guard lock(mutex_);
    if (state_ != State::waiting) return false;
    state_ = State::cancelled;
    hook = std::move(cancelHook_);
  }
  if (hook) hook();
  context_->executor().post([self = shared_from_this()] { self->resumeNow(); });
  return true;
}

void WaitState::abandon() {
  std::lock_guard lock(mutex_);
  if (state_ == State::waiting) state_ = State::abandoned;
  handle_ = nullptr;
}

void WaitState::setCancelHook(std::function<void()> hook) {
  {
    std::lock_guard lock(mutex_);
    if (state_ != State::cancelled) {
      cancelHook_ = std::move(hook);
      return;
    }
  }
  hook();
}

bool WaitState::wasCancelled() const {
  std::lock_guard lock(mutex_);
  return state_ == State::cancelled;
}

void WaitState::resumeNow() {
  std::coroutine_handle<> handle;
  {
    std::lock_guard lock(mutex_);
    handle = handle_;
    handle_ = nullptr;
  }
  if (!handle) return;
  // The resumption may end the whole task; `context_` stays alive because
  // whoever called this holds the wait.
  handle.resume();
  context_->afterResume();
}

Suspension::~Suspension() {
  if (auto wait = wait_.lock()) {
    wait->abandon();
    context_->unregisterWait(wait.get());
  }
}

std::shared_ptr<WaitState> Suspension::begin(std::coroutine_handle<> handle, TaskContext& context, bool cancellable) {
  context_ = &context;
  if (cancellable && context.isCancelled()) {
    cancelledBefore_ = true;
    return nullptr;
  }
  auto wait = std::make_shared<WaitState>(handle, context.shared_from_this());
  wait_ = wait;
  if (cancellable) context.registerWait(wait);
  return wait;
}

void Suspension::end() {
  bool cancelled = cancelledBefore_;
  if (auto wait = wait_.lock()) {
    context_->unregisterWait(wait.get());
    cancelled = cancelled || wait->wasCancelled();
  }
  wait_.reset();
  cancelledBefore_ = false;
  if (cancelled) throw CancellationError();
}

}  // namespace kw::detail
