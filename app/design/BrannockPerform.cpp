#include "app/design/BrannockPerform.h"

#include <exception>
#include <utility>

#include "backend/failure/BackendFailure.h"
#include "store/NativePageCommands.h"
#include "support/async/Cancellation.h"
#include "support/async/CancellationError.h"

namespace kw {

namespace {

// The command a "voice.preview" becomes, from the status the store reports.
std::string voicePreviewCommand(const JSONValue& status) {
  const JSONValue* state = status.find("status");
  const bool playing = state && state->isString() && *state->string() == "playing";
  return playing ? "voice.preview.stop" : "voice.preview";
}

bool isKnownOutcomeBackendFailure(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const BackendFailure& failure) {
    return !failure.outcomeUnknown();
  } catch (...) {
    return false;
  }
}

}  // namespace

Task<std::optional<JSONValue>> brannockPerform(NativePageCommands& store, std::string name, JSONValue::Object params,
                                               bool refresh) {
  std::exception_ptr failure;
  JSONValue result;
  try {
    std::string command = name;
    if (name == "voice.preview") {
      auto statusCall = store.invoke("voice.preview.status", JSONValue::Object{});
      const JSONValue status = co_await statusCall;
      command = voicePreviewCommand(status);
    }
    auto call = store.invoke(std::move(command), std::move(params));
    result = co_await call;
  } catch (const CancellationError&) {
    co_return std::nullopt;
  } catch (...) {
    failure = std::current_exception();
  }

  if (failure) {
    // A failure that the task's own cancellation caused stays silent, but
    // one that may have changed something on the backend is shown even then.
    const bool cancelled = co_await isCancelled();
    if (cancelled && isKnownOutcomeBackendFailure(failure)) co_return std::nullopt;
    store.showError(failure, "perform." + name);
    co_return std::nullopt;
  }

  if (refresh) {
    try {
      auto pass = store.refresh(true);
      co_await pass;
    } catch (const CancellationError&) {
      // The command took effect; a refresh cut short by the page's
      // cancellation does not take its result back.
    }
  }
  co_return result;
}

}  // namespace kw
