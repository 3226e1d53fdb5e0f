#include "app/stage/NativeHoldToTalk.h"

#include <utility>

#include "backend/session/CommandNames.h"
#include "support/async/CancellationError.h"

namespace kw {

NativeHoldToTalk::NativeHoldToTalk(kw::Executor& executor, Invoke invoke, ShowError showError)
    : executor_(executor), invoke_(std::move(invoke)), showError_(std::move(showError)) {}

NativeHoldToTalk::~NativeHoldToTalk() = default;

void NativeHoldToTalk::operator()(bool pressed) {
  if (pressed) {
    // A start left from an earlier press runs on; its handle goes.
    pendingStart_ = kw::spawn(executor_, start());
    return;
  }
  if (pendingStart_) pendingStart_.cancel();
  pendingStart_ = {};
  kw::spawn(executor_, stop());
}

kw::Task<bool> NativeHoldToTalk::start() {
  // The handler lives as long as the container that calls it, which
  // outlives the tasks it starts; the functions are copied all the same.
  Invoke invoke = invoke_;
  ShowError showError = showError_;
  try {
    auto starting = invoke(kw::command::voiceRecordStart, {});
    co_await starting;
    co_return true;
  } catch (const kw::CancellationError&) {
    // The button was let go before the recording began.
    co_return false;
  } catch (...) {
    showError(std::current_exception(), errorStage);
    co_return false;
  }
}

kw::Task<void> NativeHoldToTalk::stop() {
  Invoke invoke = invoke_;
  ShowError showError = showError_;
  try {
    auto stopping = invoke(kw::command::voiceRecordStop, {});
    co_await stopping;
  } catch (...) {
    showError(std::current_exception(), errorStage);
  }
}

}  // namespace kw
