// One event from a coding agent's hook: the workspace gate, the session's
// lifecycle, a wait, or a fact for the backend.

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>

#include "features/agenthooks/AgentHookTexts.h"
#include "features/agenthooks/NativeAgentHookService.h"
#include "features/sensing/NativeOcrRedactor.h"
#include "support/async/CancellationError.h"
#include "support/base/NativeError.h"
#include "support/base/Numeric.h"
#include "support/text/Text.h"

namespace kw {

namespace {

constexpr double tenMinutes = 600000;
constexpr double oneMinute = 60000;
constexpr std::size_t sessionLimit = 1000;
constexpr std::size_t waitLimit = 20;

const std::string* stringAt(const JSONValue& object, std::string_view name) {
  const JSONValue* member = object.find(name);
  return member ? member->string() : nullptr;
}

std::string stringOr(const JSONValue& object, std::string_view name, std::string_view fallback) {
  const std::string* member = stringAt(object, name);
  return member ? *member : std::string(fallback);
}

// Texts joined with NUL between them, the input of every key.
std::string joined(std::initializer_list<std::string_view> parts) {
  std::string out;
  bool first = true;
  for (std::string_view part : parts) {
    if (!first) out.push_back('\0');
    first = false;
    out.append(part);
  }
  return out;
}

std::string lowercased(std::string_view text) {
  icu::UnicodeString unicode =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  unicode.toLower(icu::Locale::getRoot());
  std::string out;
  unicode.toUTF8String(out);
  return out;
}

// "claude-code", "codex" or the source itself, in lower case and short.
std::string agentName(const JSONValue& event) {
  const std::string source(text::prefixCharacters(lowercased(stringOr(event, "source", "unknown")), 80));
  if (source.find("claude") != std::string::npos) return "claude-code";
  if (source.find("codex") != std::string::npos) return "codex";
  return source;
}

std::string agentLabel(const std::string& agent) {
  if (agent == "codex") return "Codex";
  if (agent == "claude-code") return "Claude Code";
  return agent;
}

bool oneOf(const std::string& text, std::initializer_list<std::string_view> words) {
  for (std::string_view word : words) {
    if (text == word) return true;
  }
  return false;
}

std::string millisecondsText(double milliseconds) { return std::to_string(clampedInt64(milliseconds, 0, INT64_MAX)); }

// Same kind: both texts and equal, or neither a text.
bool sameKind(const JSONValue* a, const JSONValue* b) {
  const std::string* left = a ? a->string() : nullptr;
  const std::string* right = b ? b->string() : nullptr;
  if (!left || !right) return !left && !right;
  return *left == *right;
}

}  // namespace

std::string NativeAgentHookService::lastPathComponent(const std::string& path) {
  std::filesystem::path name = std::filesystem::path(path).filename();
  if (name.empty()) name = std::filesystem::path(path).parent_path().filename();
  return name.empty() ? path : name.string();
}

Task<std::string> NativeAgentHookService::settled(std::string result) {
  auto flushing = flushWaits();
  co_await flushing;
  co_return result;
}

Task<std::string> NativeAgentHookService::ingest(JSONValue event, std::string token) {
  // The workspace folder.
  const std::string* cwd = stringAt(event, "cwd");
  if (!cwd || !cwd->starts_with("/")) co_return "invalid_workspace";
  const LivenessToken alive = life_.token();
  auto authorizing = operations_.authorizeWorkspace(*cwd, "event");
  const std::optional<std::string> root = co_await authorizing;
  if (!alive) throw NativeError("hook_authority_changed");
  if (!root || *root == "/") co_return "invalid_workspace";
  // Nothing may be taken for a receiver, token or switch that changed while
  // the folder was checked.
  if (stopped() || token != token_ || !intakeEnabled()) throw NativeError("hook_authority_changed");

  // The workspace entry: the deepest registered folder holding the root.
  JSONValue::Object doc = document();
  JSONValue::Array workspaces = arrayOf(doc, "workspaces");
  const JSONValue* chosen = nullptr;
  std::size_t chosenLength = 0;
  for (const JSONValue& entry : workspaces) {
    const std::string* path = stringAt(entry, "rootPath");
    if (!path || path->empty()) continue;
    const bool inside =
        *path == *root || (root->size() > path->size() && root->starts_with(*path) && (*root)[path->size()] == '/');
    if (!inside) continue;
    const std::size_t length = text::characterCount(*path);
    if (!chosen || length > chosenLength) {
      chosen = &entry;
      chosenLength = length;
    }
  }
  const std::string agent = agentName(event);
  const std::string arrival = nowText();
  if (!chosen) {
    workspaces.insert(workspaces.begin(), JSONValue::object({{"rootPath", *root},
                                                             {"status", "pending"},
                                                             {"source", agent},
                                                             {"receivedCount", 0},
                                                             {"firstSeenAt", arrival},
                                                             {"lastSeenAt", arrival},
                                                             {"lastReceivedAt", nullptr}}));
    doc.insert_or_assign("workspaces", std::move(workspaces));
    auto saving = save(JSONValue(std::move(doc)));
    co_await saving;
    co_return "pending";
  }
  if (const JSONValue* status = chosen->find("status"); !status || *status != JSONValue("allowed")) {
    co_return status && status->isString() ? *status->string() : "pending";
  }

  const std::string eventType = stringOr(event, "eventType", "turn-complete");
  if (!oneOf(eventType, {"prompt-submit", "stop", "turn-complete", "session-end", "permission", "notification"})) {
    co_return "ignored";
  }
  const std::string label = agentLabel(agent);
  const std::string rootPath = *stringAt(*chosen, "rootPath");
  const std::string* sessionId = stringAt(event, "sessionId");
  const std::optional<std::string> sessionKey =
      sessionId ? std::optional(hash(joined({rootPath, agent, *sessionId}))) : std::nullopt;
  const std::string actionSummary = stringOr(event, "actionSummary", "");
  const std::string summaryText = stringOr(event, "summaryText", "");

  {
    auto expiring = expireWaits();
    co_await expiring;
  }
  const double eventTime = AgentHookTexts::eventTimestamp(event, now());
  const std::string eventKey =
      hash(joined({sessionKey.value_or(""), eventType, millisecondsText(eventTime), actionSummary, summaryText}));
  for (const JSONValue& wait : arrayOf(document(), "waitingRequests")) {
    if (const std::string* key = stringAt(wait, "eventKey"); key && *key == eventKey) {
      auto settling = settled("accepted");
      co_return co_await settling;
    }
  }

  // The session's last lifecycle event.
  std::optional<JSONValue> session;
  const auto sessionState = [&]() -> std::optional<JSONValue> {
    const JSONValue* sessions = settings_.find("waitSessions");
    if (!sessionKey || !sessions || !sessions->isObject()) return std::nullopt;
    const JSONValue* found = sessions->find(*sessionKey);
    return found ? std::optional(*found) : std::nullopt;
  };
  if (eventType == "notification") {
    if (sessionKey) {
      for (const JSONValue& wait : arrayOf(document(), "waitingRequests")) {
        const std::string* id = stringAt(wait, "sessionId");
        if (id && *id == *sessionKey && sameKind(wait.find("kind"), event.find("kind"))) {
          auto settling = settled("accepted");
          co_return co_await settling;
        }
      }
      session = sessionState();
    }
  } else {
    session = sessionState();
  }
  bool stale = false;
  if (session) {
    const std::optional<double> at = session->find("at") ? session->find("at")->number() : std::nullopt;
    const JSONValue* terminal = session->find("terminal");
    stale = at && (*at > eventTime || (*at == eventTime && terminal && *terminal == JSONValue(true) &&
                                       (eventType == "permission" || eventType == "notification")));
  }

  if (!stale && sessionKey && eventType != "notification") {
    // A new event of the session settles its open waits.
    const std::string key = *sessionKey;
    {
      auto clearing = clearWaits([key](const JSONValue& wait) {
        const JSONValue* id = wait.find("sessionId");
        return id && *id == JSONValue(key);
      });
      co_await clearing;
    }
    // Read after the clear: another event may have saved meanwhile.
    JSONValue::Object current = document();
    JSONValue::Object sessions;
    if (const auto found = current.find("waitSessions"); found != current.end() && found->second.isObject()) {
      sessions = found->second.dictionary();
    }
    const double cutoff = now();
    std::erase_if(sessions, [cutoff](const auto& item) {
      const JSONValue* at = item.second.find("at");
      return !((at ? at->number().value_or(0) : 0) + tenMinutes > cutoff);
    });
    sessions.insert_or_assign(key, JSONValue::object({{"at", eventTime}, {"terminal", eventType != "permission"}}));
    if (sessions.size() > sessionLimit) throw NativeError("hook_buffer_full");
    current.insert_or_assign("waitSessions", std::move(sessions));
    auto saving = save(JSONValue(std::move(current)));
    co_await saving;
  }

  std::optional<std::string> requested;
  if (eventType == "stop" || eventType == "turn-complete") requested = AgentHookTexts::requestedAction(summaryText);
  std::optional<std::string> kind;
  if (eventType == "permission") {
    kind = "permission";
  } else if (requested) {
    kind = "question";
  } else if (eventType == "notification") {
    if (const std::string* given = stringAt(event, "kind")) kind = *given;
  }

  if (kind && oneOf(*kind, {"permission", "question", "idle"})) {
    if (stale) {
      auto settling = settled("ignored");
      co_return co_await settling;
    }
    const JSONValue* notify = settings_.find("notifyWaits");
    if ((notify && *notify == JSONValue(false)) || !sessionKey || (label != "Codex" && label != "Claude Code")) {
      auto settling = settled("ignored");
      co_return co_await settling;
    }
    const double occurred = AgentHookTexts::eventTimestamp(event, now());
    const double current = now();
    if (!(current < occurred + tenMinutes && occurred <= current + oneMinute)) {
      auto settling = settled("expired");
      co_return co_await settling;
    }

    const std::string request = requested ? *requested : actionSummary;
    const std::string waitText =
        AgentHookTexts::boundedWaitText(NativeOcrRedactor::redact(text::prefixCharacters(request, 120)));
    const std::string workspaceLabel =
        AgentHookTexts::boundedWaitText(NativeOcrRedactor::redact(lastPathComponent(rootPath)));
    const std::string waitId = hash(joined({*sessionKey, *kind, millisecondsText(occurred), waitText}));
    const JSONValue::Array waits = arrayOf(document(), "waitingRequests");
    for (const JSONValue& wait : waits) {
      if (const std::string* id = stringAt(wait, "waitId"); id && *id == waitId) {
        auto settling = settled("accepted");
        co_return co_await settling;
      }
    }
    if (waits.size() >= waitLimit) throw NativeError("hook_buffer_full");

    const std::optional<std::string> host = AgentHookTexts::hostBundleID(
        stringAt(event, "hostApp") ? std::optional(*stringAt(event, "hostApp")) : std::nullopt);
    JSONValue record = JSONValue::object({{"eventKey", eventKey},
                                          {"kind", *kind},
                                          {"waitId", waitId},
                                          {"sessionId", *sessionKey},
                                          {"workspaceId", hash(rootPath)},
                                          {"expiresAt", occurred + tenMinutes},
                                          {"hostApp", host ? JSONValue(*host) : JSONValue()}});
    JSONValue entry = JSONValue::object({{"operationId", "wait_" + waitId},
                                         {"waitId", waitId},
                                         {"action", "waiting"},
                                         {"sessionId", *sessionKey},
                                         {"actor", label},
                                         {"workspaceLabel", workspaceLabel},
                                         {"kind", *kind},
                                         {"actionSummary", waitText},
                                         {"occurredAt", occurred}});
    {
      auto saving = saveWait(std::move(record), std::move(entry));
      co_await saving;
    }
    {
      auto settling = settled("accepted");
      co_return co_await settling;
    }
  }

  auto flushing = flushWaits();
  co_await flushing;
  if (!alive) throw CancellationError();
  if (eventType == "notification" || eventType == "permission") co_return "accepted";

  auto storing = storeFact(event, rootPath, agent, eventType);
  co_await storing;
  if (!alive) throw CancellationError();

  // Count the event for its workspace.
  JSONValue::Object current = document();
  JSONValue::Array entries = arrayOf(current, "workspaces");
  for (JSONValue& entry : entries) {
    const std::string* path = stringAt(entry, "rootPath");
    if (!path || *path != rootPath || entry.find("status") == nullptr ||
        *entry.find("status") != JSONValue("allowed")) {
      continue;
    }
    JSONValue::Object counted = entry.dictionary();
    const JSONValue* count = entry.find("receivedCount");
    const std::optional<double> before = count ? count->number() : std::nullopt;
    counted.insert_or_assign("receivedCount", before ? JSONValue(*before + 1) : JSONValue(1));
    counted.insert_or_assign("lastSeenAt", arrival);
    counted.insert_or_assign("lastReceivedAt", arrival);
    entry = JSONValue(std::move(counted));
    current.insert_or_assign("workspaces", std::move(entries));
    auto saving = save(JSONValue(std::move(current)));
    co_await saving;
    break;
  }
  co_return "accepted";
}

}  // namespace kw
