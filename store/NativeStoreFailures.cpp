#include <exception>
#include <string>

#include "backend/chat/ChatEventTypes.h"
#include "backend/failure/BackendFailure.h"
#include "services/NativeFailureCode.h"
#include "store/NativeStore.h"
#include "support/base/CaughtError.h"
#include "support/base/NativeError.h"

// How the store records what went wrong: one runtime-log record with the
// failure code and the stage, and one report through the observability
// service, which applies its own limits. The text the user sees is never
// recorded.

namespace kw {

namespace {

// The text shown for an error: a native error's message, a backend
// failure's description, otherwise what the error says of itself.
std::string shownText(const std::exception& error) {
  if (const auto* native = dynamic_cast<const NativeError*>(&error)) return native->errorDescription();
  if (const auto* failure = dynamic_cast<const BackendFailure*>(&error)) return failure->errorDescription();
  return error.what();
}

}  // namespace

std::string NativeStore::errorDescription(const std::exception_ptr& error) {
  return readCaught<std::exception>(error, shownText).value_or("unknown error");
}

bool NativeStore::isCancellation(const std::exception_ptr& error) {
  return NativeFailureCode::classify(error).cancelled();
}

std::string NativeStore::failureCode(const std::exception_ptr& error) { return NativeFailureCode::of(error); }

void NativeStore::setError(std::optional<std::string> text) {
  KW_CHECK_SEQUENCE(sequence_);
  error_.set(text);
  // Every assignment consumes the context, whether or not it records.
  const auto context = std::exchange(pendingErrorContext, std::nullopt);
  if (!text || restoringError) return;
  std::string code;
  std::string stage;
  if (context) {
    code = context->first;
    stage = context->second;
  } else {
    stage = "unattributed";
    code = NativeFailureCode::isValid(*text) ? *text : "unknown:text";
  }
  NativeObservability::logAndReport(NativeObservability::sinkFor(diagnostics), "error", "client.ui.failed", code, stage,
                                    true, observability());
}

void NativeStore::showError(const std::exception_ptr& error, const std::string& stage) {
  KW_CHECK_SEQUENCE(sequence_);
  pendingErrorContext = std::make_pair(failureCode(error), stage);
  setError(errorDescription(error));
}

void NativeStore::showError(const std::exception& error, const std::string& stage) {
  KW_CHECK_SEQUENCE(sequence_);
  pendingErrorContext = std::make_pair(NativeFailureCode::of(error), stage);
  setError(shownText(error));
}

void NativeStore::recordFailure(std::string_view event, std::string_view code, std::string_view stage,
                                std::string_view level) {
  KW_CHECK_SEQUENCE(sequence_);
  NativeObservability::logAndReport(NativeObservability::sinkFor(diagnostics), level, event, code, stage, true,
                                    observability());
}

void NativeStore::reportVoiceFailure(const std::exception_ptr& error) {
  KW_CHECK_SEQUENCE(sequence_);
  if (isCancellation(error)) return;
  showError(error, "voice");
  if (onChatEvent) onChatEvent(JSONValue::object({{"type", chatEvent::voiceError}}));
}

}  // namespace kw
