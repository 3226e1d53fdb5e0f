#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <variant>

#include "backend/chat/ChatHistoryPage.h"
#include "backend/chat/ChatTimelinePage.h"
#include "backend/chat/engine/BackendChat.h"
#include "backend/failure/BackendFailure.h"
#include "backend/session/CommandNames.h"
#include "backend/session/NativeBackendSession.h"
#include "store/NativeStore.h"
#include "store/NativeStoreParameters.h"
#include "support/async/CancellationError.h"
#include "support/base/NativeError.h"
#include "support/base/Numeric.h"
#include "support/base/UUID.h"
#include "support/text/Text.h"

// The business commands of the bound session: the entry check, the
// parameter readers, the chat, character, settings and memory commands,
// and the completion step that drops a result whose data source changed
// while it was on its way.

namespace kw {

namespace {

using Params = NativeStore::Params;

JSONValue messageObject(const ChatHistoryPage::Message& message) {
  const bool assistant = message.role == ChatHistoryPage::Message::Role::assistant;
  JSONValue::Object object{{"id", JSONValue(message.id)},
                           {"role", JSONValue(assistant ? "assistant" : "user")},
                           {"content", JSONValue(message.content)},
                           {"createdAt", JSONValue(message.createdAt)}};
  if (assistant) {
    object.emplace("presenceIntent",
                   message.presenceIntent ? JSONValue(presence::rawValue(*message.presenceIntent)) : JSONValue());
  }
  return JSONValue(std::move(object));
}

std::string_view statusText(ChatTimelinePage::Tool::Status status) {
  switch (status) {
    case ChatTimelinePage::Tool::Status::finished:
      return "finished";
    case ChatTimelinePage::Tool::Status::failed:
      return "failed";
    case ChatTimelinePage::Tool::Status::unknown:
      break;
  }
  return "unknown";
}

JSONValue effectText(const std::optional<ChatTimelinePage::Tool::Effect>& effect) {
  if (!effect) return JSONValue();
  switch (*effect) {
    case ChatTimelinePage::Tool::Effect::memoryWritten:
      return JSONValue("memory-written");
    case ChatTimelinePage::Tool::Effect::memoryForgotten:
      return JSONValue("memory-forgotten");
    case ChatTimelinePage::Tool::Effect::activityCorrected:
      break;
  }
  return JSONValue("activity-corrected");
}

std::string correctionState(ChatTimelinePage::Correction::State state) {
  return state == ChatTimelinePage::Correction::State::applied ? "applied" : "undone";
}

JSONValue toolObject(const ChatTimelinePage::Tool& tool) {
  JSONValue::Object event{
      {"id", JSONValue(tool.id)}, {"status", JSONValue(statusText(tool.status))}, {"effect", effectText(tool.effect)}};
  if (tool.memory) {
    const bool kept = tool.memory->state == ChatTimelinePage::Memory::State::kept;
    event.emplace(
        "memory",
        JSONValue::object({{"itemId", JSONValue(tool.memory->itemId)},
                           {"text", JSONValue(tool.memory->text)},
                           {"state", JSONValue(kept ? "kept" : "forgotten")},
                           {"undoToken", tool.memory->undoToken ? JSONValue(*tool.memory->undoToken) : JSONValue()}}));
  }
  if (tool.correction) {
    event.emplace("correction", JSONValue::object({{"summary", JSONValue(tool.correction->summary)},
                                                   {"undoToken", JSONValue(tool.correction->undoToken)},
                                                   {"state", JSONValue(correctionState(tool.correction->state))}}));
  }
  return JSONValue::object(
      {{"kind", "tool-event"}, {"createdAt", JSONValue(tool.createdAt)}, {"toolEvent", JSONValue(std::move(event))}});
}

JSONValue chatPage(JSONValue::Array items, const std::optional<std::string>& nextCursor) {
  return JSONValue::object({{"items", JSONValue(std::move(items))},
                            {"nextCursor", nextCursor ? JSONValue(*nextCursor) : JSONValue()},
                            {"hasMore", nextCursor.has_value()}});
}

bool hasActivityPrefix(const std::string& name) {
  return name.starts_with(command::activityPrefix) || name.starts_with(command::mattersPrefix) ||
         name.starts_with(command::worklinesPrefix);
}

}  // namespace

std::int64_t NativeStore::pageLimit(const JSONValue* value, std::int64_t fallback, std::int64_t maximum) {
  if (!value) return fallback;
  const std::optional<double> number = value->isNumber() ? value->number() : std::nullopt;
  const std::optional<std::int64_t> limit = number ? exactInt64(*number) : std::nullopt;
  if (!limit || *limit < 1 || *limit > maximum) throw NativeError("invalid_page_limit");
  return *limit;
}

std::optional<std::int64_t> NativeStore::activityInstant(const JSONValue* value) {
  if (!value) return std::nullopt;
  const std::optional<double> number = value->isNumber() ? value->number() : std::nullopt;
  const std::optional<std::int64_t> instant = number ? exactInt64(*number) : std::nullopt;
  if (!instant || *instant < 0 || *instant > 253402300799999) throw NativeError("invalid_activity_query");
  return *instant;
}

bool NativeStore::stillServes(const Session& session) const { return backendSession == session && *isConnected; }

Task<JSONValue> NativeStore::invokeBusiness(std::string name, Params params) {
  KW_CHECK_SEQUENCE(sequence_);
  if (!backendSession || !*isConnected) throw NativeError("backend_not_connected");
  const Session session = backendSession;
  const std::int64_t generation = *dataGeneration_;
  JSONValue result = co_await runBusiness(name, params, session, generation);
  co_return completeBusiness(name, std::move(result), generation);
}

JSONValue NativeStore::completeBusiness(const std::string& name, JSONValue result, std::int64_t generation) {
  if (*dataGeneration_ != generation || !*isConnected) throw CancellationError();
  if (name != command::activityReview && hasActivityPrefix(name)) {
    const JSONValue* revision = result.find("revision");
    // A revision that is no integer of 64 bits leaves the last one in place.
    if (revision && revision->isNumber()) {
      const double number = *revision->number();
      if (std::isfinite(number)) {
        if (auto whole = exactInt64(std::trunc(number))) activityRevision.set(*whole);
      }
    }
  }
  return result;
}

Task<JSONValue> NativeStore::runBusiness(const std::string& name, const Params& params, const Session& session,
                                         std::int64_t generation) {
  // The check a command makes before it changes store state.
  const auto current = [&](bool sameSession) {
    if (*dataGeneration_ != generation || !*isConnected || (sameSession && backendSession != session)) {
      throw CancellationError();
    }
  };
  const BackendChat chat(session->client());

  if (name == command::characterRelationship) {
    co_return co_await session->relationship(20, stringParameter(params, "cursor"), 56);
  }
  if (name == command::characterHistory) {
    const std::int64_t limit = pageLimit(parameter(params, "limit"), 30, 100);
    co_return co_await session->characterHistory(limit, stringParameter(params, "cursor"));
  }
  if (name == command::characterPatch) {
    JSONValue answer = co_await session->updateCharacter(JSONValue(params), characterRevision, makeUUID());
    current(false);
    const JSONValue* revision = answer.find("revision");
    if (const auto whole = revision && revision->isNumber() ? exactInt64(*revision->number()) : std::nullopt) {
      characterRevision = *whole;
    }
    JSONValue::Object shown = snapshot->isObject() ? snapshot->dictionary() : JSONValue::Object{};
    shown.insert_or_assign("character", answer);
    snapshot.set(JSONValue(std::move(shown)));
    if (onCharacterChanged) onCharacterChanged(answer);
    co_return answer;
  }
  if (name == command::characterSpeech) {
    const std::optional<ChatHistoryPage::Message> speech = co_await chat.currentSpeech();
    current(true);
    if (!speech) co_return JSONValue();
    co_return JSONValue::object({{"id", JSONValue(speech->id)},
                                 {"role", "assistant"},
                                 {"content", JSONValue(speech->content)},
                                 {"createdAt", JSONValue(speech->createdAt)}});
  }
  if (name == command::settingsGet) {
    const JSONValue answer = co_await session->settings();
    const JSONValue* document = answer.find("settings");
    co_return document ? *document : JSONValue();
  }
  if (name == command::settingsUpdate) {
    const JSONValue answer = co_await session->updateSettings(JSONValue(params), settingsRevision, makeUUID());
    current(false);
    const JSONValue* revision = answer.find("revision");
    if (const auto whole = revision && revision->isNumber() ? exactInt64(*revision->number()) : std::nullopt) {
      settingsRevision = *whole;
    }
    const JSONValue* document = answer.find("settings");
    publishSettings(projectedSettings(document ? *document : JSONValue()));
    if (onSettingsChanged) onSettingsChanged(*settings);
    co_return *settings;
  }
  if (name == command::chatRecent) {
    const std::int64_t limit = pageLimit(parameter(params, "limit"), 200, 200);
    const std::optional<std::string> sessionId = params.contains("keyword") ? std::nullopt : *memorySessionID;
    const ChatTimelinePage page =
        co_await chat.timeline(limit, stringParameter(params, "before"), sessionId, stringParameter(params, "keyword"));
    current(true);
    JSONValue::Array items;
    const std::string bindingGeneration = session->binding().generation;
    for (const ChatTimelinePage::Item& item : page.items) {
      if (const auto* message = std::get_if<ChatHistoryPage::Message>(&item)) {
        items.push_back(JSONValue::object({{"kind", "message"}, {"message", messageObject(*message)}}));
        continue;
      }
      const auto& tool = std::get<ChatTimelinePage::Tool>(item);
      if (tool.correction) {
        const std::string key = bindingGeneration + ":" + tool.correction->undoToken;
        const std::string state = correctionState(tool.correction->state);
        auto known = correctionStates.find(key);
        if (known == correctionStates.end() || known->second != state) {
          correctionStates.insert_or_assign(key, state);
          activityDataRevision.set(*activityDataRevision + 1);
        }
      }
      items.push_back(toolObject(tool));
    }
    co_return chatPage(std::move(items), page.nextCursor);
  }
  if (name == command::chatHistory) {
    const std::int64_t requested = pageLimit(parameter(params, "limit"), 100, 200);
    const std::optional<std::string> sessionId = stringParameter(params, "sessionId");
    const ChatHistoryPage first =
        co_await chat.history(std::min<std::int64_t>(100, requested), stringParameter(params, "before"), sessionId);
    JSONValue::Array items;
    std::optional<std::string> nextCursor = first.nextCursor;
    if (requested > 100 && first.nextCursor) {
      const ChatHistoryPage second = co_await chat.history(requested - 100, first.nextCursor, sessionId);
      for (const auto& message : second.messages) items.push_back(messageObject(message));
      nextCursor = second.nextCursor;
    }
    for (const auto& message : first.messages) items.push_back(messageObject(message));
    co_return chatPage(std::move(items), nextCursor);
  }
  if (name == command::chatSessions) {
    const std::int64_t limit = pageLimit(parameter(params, "limit"), 30, 100);
    co_return co_await session->conversations(limit, stringParameter(params, "cursor"));
  }
  if (name == command::chatDraftGet) co_return JSONValue(*chatDraft);
  if (name == command::chatDraftSet) {
    const std::optional<std::string> text = stringParameter(params, "text");
    if (!text || text::utf16Length(*text) > 12000) throw NativeError("invalid_chat_draft");
    chatDraft.set(*text);
    co_return JSONValue(*text);
  }
  if (name == command::memoryClear) {
    if (!canManageMemory() || *isBusy || *isClearingMemory) throw NativeError("memory_v2_unavailable");
    isClearingMemory.set(true);
    std::optional<JSONValue> answer;
    std::exception_ptr failure;
    try {
      answer = co_await session->clearMemory(stringParameterOr(params, "operationId"));
    } catch (...) {
      failure = std::current_exception();
    }
    if (!failure && (*dataGeneration_ != generation || !*isConnected || backendSession != session)) {
      failure = std::make_exception_ptr(CancellationError());
    }
    if (failure) {
      isClearingMemory.set(false);
      std::rethrow_exception(failure);
    }
    const JSONValue* sessionId = answer->find("sessionId");
    memorySessionID.set(sessionId && sessionId->isString() ? std::optional<std::string>(*sessionId->string())
                                                           : std::nullopt);
    navigation.showBrannock();
    isClearingMemory.set(false);
    co_return std::move(*answer);
  }
  if (name == command::memoryForget) {
    co_return co_await session->forgetMemory(stringParameterOr(params, "itemId"),
                                             stringParameterOr(params, "operationId"));
  }
  if (name == command::memoryUndo) {
    co_return co_await session->undoMemory(stringParameterOr(params, "undoToken"), stringParameterOr(params, "itemId"),
                                           stringParameterOr(params, "operationId"));
  }
  if (isActivityCommand(name)) {
    auto activity = runActivityCommand(name, params, session, generation);
    co_return co_await activity;
  }
  throw NativeError("backend_domain_not_implemented:" + name);
}

}  // namespace kw
