// The agents' waits: records in force, the outbox that reports them and
// their end to the backend, expiry, and whether a delivery about them may be
// shown.

#include <exception>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "features/agenthooks/NativeAgentHookService.h"
#include "support/async/CancellationError.h"

namespace kw {

namespace {

double numberOr(const JSONValue* value, double fallback) {
  if (!value) return fallback;
  return value->number().value_or(fallback);
}

}  // namespace

std::optional<JSONValue> NativeAgentHookService::withoutWaits(
    const std::function<bool(const JSONValue& wait)>& matches) const {
  JSONValue::Object doc = document();
  JSONValue::Array rest;
  std::set<std::string> ended;
  bool matched = false;
  for (JSONValue& wait : arrayOf(doc, "waitingRequests")) {
    if (!matches(wait)) {
      rest.push_back(std::move(wait));
      continue;
    }
    matched = true;
    if (const JSONValue* id = wait.find("waitId"); id && id->isString()) ended.insert(*id->string());
  }
  if (!matched) return std::nullopt;
  JSONValue::Array outbox;
  for (JSONValue& entry : arrayOf(doc, "waitOutbox")) {
    const JSONValue* action = entry.find("action");
    const JSONValue* id = entry.find("waitId");
    // A wait that ends before it was reported is never reported.
    if (action && *action == JSONValue("waiting") && id && id->isString() && ended.contains(*id->string())) continue;
    outbox.push_back(std::move(entry));
  }
  // The set keeps the ids in ascending order, the order the clears go out.
  for (const std::string& id : ended) {
    outbox.push_back(JSONValue::object({{"operationId", "clear_" + id}, {"waitId", id}, {"action", "clear"}}));
  }
  doc.insert_or_assign("waitingRequests", std::move(rest));
  doc.insert_or_assign("waitOutbox", std::move(outbox));
  std::optional<JSONValue> cleared;
  cleared.emplace(std::move(doc));
  return cleared;
}

Task<void> NativeAgentHookService::clearWaits(std::function<bool(const JSONValue& wait)> matches) {
  if (std::optional<JSONValue> cleared = withoutWaits(matches)) {
    auto saving = save(std::move(*cleared));
    co_await saving;
  }
}

void NativeAgentHookService::clearWaits() {
  if (std::optional<JSONValue> cleared = withoutWaits([](const JSONValue&) { return true; })) {
    saveSettings(std::move(*cleared));
  }
}

Task<void> NativeAgentHookService::expireWaits() {
  const double current = now();
  auto clearing = clearWaits([current](const JSONValue& wait) { return !(numberOr(wait.find("expiresAt"), 0) > current); });
  co_await clearing;
}

Task<void> NativeAgentHookService::saveWait(JSONValue record, JSONValue entry) {
  JSONValue::Object doc = document();
  JSONValue::Array waits = arrayOf(doc, "waitingRequests");
  JSONValue::Array outbox = arrayOf(doc, "waitOutbox");
  waits.push_back(std::move(record));
  outbox.push_back(std::move(entry));
  doc.insert_or_assign("waitingRequests", std::move(waits));
  doc.insert_or_assign("waitOutbox", std::move(outbox));
  auto saving = save(JSONValue(std::move(doc)));
  co_await saving;
}

Task<void> NativeAgentHookService::flushWaits() {
  auto expiring = expireWaits();
  co_await expiring;
  if (flushingWaits_ || stopped()) co_return;
  flushingWaits_ = true;
  for (;;) {
    JSONValue::Array outbox = arrayOf(document(), "waitOutbox");
    if (outbox.empty() || stopped()) break;
    const JSONValue entry = outbox.front();
    const LivenessToken alive = life_.token();
    std::exception_ptr failure;
    try {
      auto sending = operations_.submitWait(entry);
      co_await sending;
    } catch (...) {
      failure = std::current_exception();
    }
    if (!alive) throw CancellationError();
    if (failure) {
      flushingWaits_ = false;
      std::rethrow_exception(failure);
    }
    // The outbox may have changed while the entry was on its way: remove
    // the entry by its operation id, wherever it is now.
    JSONValue::Object doc = document();
    const JSONValue* sentId = entry.find("operationId");
    JSONValue::Array kept;
    for (JSONValue& queued : arrayOf(doc, "waitOutbox")) {
      const JSONValue* id = queued.find("operationId");
      const bool same = (id == nullptr && sentId == nullptr) || (id && sentId && *id == *sentId);
      if (!same) kept.push_back(std::move(queued));
    }
    doc.insert_or_assign("waitOutbox", std::move(kept));
    try {
      auto saving = save(JSONValue(std::move(doc)));
      co_await saving;
    } catch (...) {
      failure = std::current_exception();
    }
    if (!alive) throw CancellationError();
    if (failure) {
      flushingWaits_ = false;
      std::rethrow_exception(failure);
    }
  }
  flushingWaits_ = false;
}

Task<void> NativeAgentHookService::setWaitNotificationsEnabled(bool enabled) {
  if (!enabled) {
    auto clearing = clearWaits([](const JSONValue&) { return true; });
    co_await clearing;
  }
  JSONValue::Object doc = document();
  doc.insert_or_assign("notifyWaits", enabled);
  auto saving = save(JSONValue(std::move(doc)));
  co_await saving;
  auto flushing = flushWaits();
  co_await flushing;
}

NativeAgentHooks::WaitPresentation NativeAgentHookService::waitPresentation(
    const std::vector<std::string>& waitIDs, const std::optional<std::string>& frontmost) const {
  const JSONValue* notify = settings_.find("notifyWaits");
  if (!intakeEnabled() || (notify && *notify == JSONValue(false)) || waitIDs.empty()) return StaleWait{};
  const std::set<std::string> wanted(waitIDs.begin(), waitIDs.end());
  const double current = now();
  std::vector<std::string> hosts;
  std::size_t collected = 0;
  for (const JSONValue& wait : arrayOf(document(), "waitingRequests")) {
    const JSONValue* id = wait.find("waitId");
    const std::string waitId = id && id->isString() ? *id->string() : std::string();
    if (!wanted.contains(waitId) || !(numberOr(wait.find("expiresAt"), 0) > current)) continue;
    ++collected;
    if (const JSONValue* host = wait.find("hostApp"); host && host->isString()) hosts.push_back(*host->string());
  }
  // Every wait the delivery names must still stand.
  if (collected != waitIDs.size()) return StaleWait{};
  for (const std::string& host : hosts) {
    if (frontmost && host == *frontmost) return HostFrontmost{};
  }
  if (hosts.empty()) return Present{};
  return Present{hosts.front()};
}

}  // namespace kw
