// The buffer of agent facts on their way to the backend ("pending.json"),
// sent one at a time, oldest first.

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

#include "features/agenthooks/AgentHookTexts.h"
#include "features/agenthooks/NativeAgentHookService.h"
#include "features/sensing/NativeOcrRedactor.h"
#include "support/async/CancellationError.h"
#include "support/base/NativeError.h"
#include "support/base/Numeric.h"
#include "support/json/JSON.h"
#include "support/text/Text.h"

namespace kw {

namespace {

constexpr std::size_t summaryLimit = 8192;

std::string encoded(const std::vector<NativeExternalAgentFact>& facts) {
  JSONValue::Array items;
  items.reserve(facts.size());
  for (const NativeExternalAgentFact& fact : facts) items.push_back(fact.json());
  return writeJSON(JSONValue(std::move(items)));
}

// The longest prefix of whole characters within `limit` UTF-8 bytes.
std::string_view withinBytes(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = 0;
  for (std::size_t boundary : text::characterBoundaries(text)) {
    if (boundary > limit) break;
    end = boundary;
  }
  return text.substr(0, end);
}

}  // namespace

bool NativeAgentHookService::workspaceAllowed(const std::string& workspaceId) const {
  for (const JSONValue& entry : arrayOf(document(), "workspaces")) {
    const JSONValue* status = entry.find("status");
    const JSONValue* path = entry.find("rootPath");
    if (status && *status == JSONValue("allowed") && path && path->isString() && hash(*path->string()) == workspaceId) {
      return true;
    }
  }
  return false;
}

Task<void> NativeAgentHookService::dropFacts(std::string workspaceId) {
  std::vector<NativeExternalAgentFact> kept;
  for (const NativeExternalAgentFact& fact : pending_) {
    if (fact.workspaceId() != workspaceId) kept.push_back(fact);
  }
  if (kept.size() == pending_.size()) co_return;
  std::string bytes = encoded(kept);
  auto saving = savePending(std::move(kept), std::move(bytes));
  co_await saving;
}

Task<void> NativeAgentHookService::storeFact(JSONValue event, std::string rootPath, std::string source,
                                             std::string eventType) {
  const JSONValue* given = event.find("summaryText");
  const std::string_view raw = given && given->isString() ? std::string_view(*given->string()) : std::string_view();
  const std::string redacted = NativeOcrRedactor::redact(text::prefixCharacters(raw, summaryLimit));
  const std::string summary(withinBytes(redacted, summaryLimit));
  const double occurred = AgentHookTexts::eventTimestamp(event, now());
  const std::int64_t occurredAt = clampedInt64(occurred, 0, INT64_MAX);
  const JSONValue* session = event.find("sessionId");
  const std::optional<std::string> sessionDigest =
      session && session->isString() ? std::optional(hash(*session->string())) : std::nullopt;
  std::string key = rootPath;
  for (const std::string& part :
       {source, eventType, std::to_string(occurredAt), sessionDigest.value_or(std::string()), summary}) {
    key.push_back('\0');
    key += part;
  }
  NativeExternalAgentFact fact = NativeExternalAgentFact::make(
      hash(key), occurredAt, source.empty() ? "unknown" : source, eventType, summary, sessionDigest, hash(rootPath),
      std::string(text::prefixCharacters(lastPathComponent(rootPath), 160)));

  std::vector<NativeExternalAgentFact> buffer = pending_;
  // The same event posted again while its fact waits is one fact.
  const bool known = std::any_of(buffer.begin(), buffer.end(), [&](const NativeExternalAgentFact& held) {
    return held.sourceId() == fact.sourceId();
  });
  if (!known) buffer.push_back(std::move(fact));
  std::string bytes = encoded(buffer);
  if (bytes.size() > fileLimit) throw NativeError("hook_buffer_full");
  {
    auto saving = savePending(std::move(buffer), std::move(bytes));
    co_await saving;
  }

  auto flushing = flush();
  co_await flushing;
}

Task<void> NativeAgentHookService::flush() {
  const LivenessToken alive = life_.token();
  auto waits = flushWaits();
  co_await waits;
  if (!alive) throw CancellationError();
  if (flushing_ || stopped() || !intakeEnabled()) co_return;
  flushing_ = true;
  std::exception_ptr failure;
  while (!pending_.empty() && !stopped()) {
    if (!intakeEnabled()) break;
    const NativeExternalAgentFact fact = pending_.front();
    // A fact of a workspace the user no longer allows is not sent, and must
    // not hold back the facts of other workspaces behind it either.
    const bool allowed = workspaceAllowed(fact.workspaceId());
    if (allowed) {
      try {
        auto sending = operations_.submit(fact);
        co_await sending;
      } catch (...) {
        failure = std::current_exception();
      }
      if (!alive) throw CancellationError();
      if (failure) break;
    }
    // Removed by its id, not its place: the buffer may have changed while
    // the fact was on its way (a fact added, a workspace's facts dropped).
    std::vector<NativeExternalAgentFact> shortened;
    shortened.reserve(pending_.size());
    bool removed = false;
    for (const NativeExternalAgentFact& held : pending_) {
      if (!removed && held.sourceId() == fact.sourceId()) {
        removed = true;
        continue;
      }
      shortened.push_back(held);
    }
    try {
      std::string bytes = encoded(shortened);
      auto saving = savePending(std::move(shortened), std::move(bytes));
      co_await saving;
    } catch (...) {
      failure = std::current_exception();
    }
    if (!alive) throw CancellationError();
    if (failure) break;
  }
  flushing_ = false;
  if (failure) std::rethrow_exception(failure);
}

}  // namespace kw
