// The chat reads of BackendChat: each builds its own request, checks its
// query before anything is sent and the whole answer before returning it.

#include <string>

#include "backend/chat/ChatWire.h"
#include "backend/chat/engine/BackendChat.h"
#include "backend/failure/BackendFailure.h"
#include "backend/session/NativeBackendRoute.h"
#include "support/json/JSON.h"
#include "support/text/Text.h"
#include "support/text/Whitespace.h"

namespace kw {

namespace {

constexpr std::size_t kReadCap = 1048576;

// A GET of `path` under the binding's endpoint with `query` as the whole
// query; every item goes through the transport's query encoder, so no
// keyword or cursor can add an item or change the path.
// Everything is taken by value: the task starts after the call returns.
Task<std::string> readRoute(std::shared_ptr<BackendClient> client, std::string path, BackendClient::QueryItems query,
                            bool cached) {
  std::string url = appendingPathComponent(client->binding().endpoint, path) + "?" + encodeQuery(query);
  HttpRequest request = BackendClient::standardRequest("GET", std::move(url), client->token(), client->clientLocale());
  auto send = BackendClient::response(std::move(request), client->session(), false, kReadCap,
                                      cached ? client->readCache() : nullptr);
  co_return co_await send;
}

// Decodes with `read`; any failure of it, JSON reading included, becomes
// the read's own `code`.
template <class Record>
Record decodeAs(const std::string& body, Record (*read)(const JSONValue&), const char* code) {
  try {
    return read(parseJSON(body));
  } catch (const std::exception&) {
    throw BackendFailure(code);
  }
}

BackendClient::QueryItems pageQuery(const BackendBinding& binding, std::int64_t limit,
                                    const std::optional<std::string>& cursor,
                                    const std::optional<std::string>& sessionId) {
  BackendClient::QueryItems items{{"generation", binding.generation}, {"limit", std::to_string(limit)}};
  if (cursor) items.emplace_back("cursor", *cursor);
  if (sessionId) items.emplace_back("sessionId", *sessionId);
  return items;
}

void checkPageQuery(std::int64_t limit, std::int64_t maxLimit, const std::optional<std::string>& cursor,
                    const std::optional<std::string>& sessionId) {
  if (limit < 1 || limit > maxLimit || (cursor && !ChatWire::identity(*cursor, 2048)) ||
      (sessionId && !ChatWire::identity(*sessionId, 128))) {
    throw BackendFailure("invalid_history_query");
  }
}

Task<ReplySuggestionsView> replySuggestionsCall(std::shared_ptr<BackendClient> client, std::string operationId) {
  if (!ChatWire::identity(operationId, 128)) throw ChatWire::invalid();
  auto read =
      readRoute(client, "v1/reply-suggestions/" + operationId, {{"generation", client->binding().generation}}, false);
  std::string body = co_await read;
  ReplySuggestionsView view = ReplySuggestionsView::read(parseJSON(body));
  if (view.operationId != operationId) throw BackendFailure("binding_mismatch");
  co_return view;
}

Task<ChatHistoryPage> historyCall(std::shared_ptr<BackendClient> client, std::int64_t limit,
                                  std::optional<std::string> cursor, std::optional<std::string> sessionId) {
  checkPageQuery(limit, 100, cursor, sessionId);
  auto read = readRoute(client, "v1/chat/history", pageQuery(client->binding(), limit, cursor, sessionId), false);
  std::string body = co_await read;
  ChatHistoryPage page = decodeAs(body, &ChatHistoryPage::read, "invalid_history_page");
  if (page.generation != client->binding().generation) throw BackendFailure("binding_mismatch");
  co_return page;
}

Task<std::optional<ChatHistoryPage::Message>> currentSpeechCall(std::shared_ptr<BackendClient> client) {
  auto read = readRoute(client, "v1/character/speech", {{"generation", client->binding().generation}}, false);
  std::string body = co_await read;
  ChatHistoryPage page = decodeAs(body, &ChatHistoryPage::read, "invalid_history_page");
  if (page.messages.size() > 1 || page.nextCursor) throw BackendFailure("invalid_history_page");
  if (!page.messages.empty() && page.messages.front().role != ChatHistoryPage::Message::Role::assistant) {
    throw BackendFailure("invalid_history_page");
  }
  if (page.generation != client->binding().generation) throw BackendFailure("binding_mismatch");
  if (page.messages.empty()) co_return std::nullopt;
  co_return page.messages.front();
}

Task<ChatTimelinePage> timelineCall(std::shared_ptr<BackendClient> client, std::int64_t limit,
                                    std::optional<std::string> cursor, std::optional<std::string> sessionId,
                                    std::optional<std::string> keyword) {
  checkPageQuery(limit, 200, cursor, sessionId);
  if (keyword && (text::trimWhitespacesAndNewlines(*keyword).empty() || text::utf16Length(*keyword) > 200 ||
                  keyword->find('\0') != std::string::npos)) {
    throw BackendFailure("invalid_history_query");
  }
  BackendClient::QueryItems query = pageQuery(client->binding(), limit, cursor, sessionId);
  if (keyword) query.emplace_back("keyword", *keyword);  // untrimmed
  auto read = readRoute(client, "v1/chat/timeline", query, true);
  std::string body = co_await read;
  ChatTimelinePage page = decodeAs(body, &ChatTimelinePage::read, "invalid_timeline_page");
  if (page.generation != client->binding().generation) throw BackendFailure("binding_mismatch");
  co_return page;
}

Task<ChatProgress> progressCall(std::shared_ptr<BackendClient> client, PendingChat pending) {
  if (!(pending.binding == client->binding())) throw BackendFailure("binding_mismatch");
  const std::string route(NativeBackendRoute(NativeBackendRoute::chatProgress).path());
  auto read = client->application(route, {{"operationId", pending.operationId}}, std::nullopt);
  JSONValue answer = co_await read;
  ChatProgress progress = ChatProgress::read(answer);
  if (progress.operationId != pending.operationId) throw BackendFailure("invalid_chat_progress");
  co_return progress;
}

}  // namespace

Task<ReplySuggestionsView> BackendChat::replySuggestions(std::string operationId) const {
  return replySuggestionsCall(client_, std::move(operationId));
}

Task<ChatHistoryPage> BackendChat::history(std::int64_t limit, std::optional<std::string> cursor,
                                           std::optional<std::string> sessionId) const {
  return historyCall(client_, limit, std::move(cursor), std::move(sessionId));
}

Task<std::optional<ChatHistoryPage::Message>> BackendChat::currentSpeech() const { return currentSpeechCall(client_); }

Task<ChatTimelinePage> BackendChat::timeline(std::int64_t limit, std::optional<std::string> cursor,
                                             std::optional<std::string> sessionId,
                                             std::optional<std::string> keyword) const {
  return timelineCall(client_, limit, std::move(cursor), std::move(sessionId), std::move(keyword));
}

Task<ChatProgress> BackendChat::progress(PendingChat pending) const {
  return progressCall(client_, std::move(pending));
}

}  // namespace kw
