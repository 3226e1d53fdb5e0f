// The character feed: reading it, replying to a post and moving the read
// mark. Only backends that announce "character.feed" keep one.
#include <cmath>

#include "backend/domainwire/CharacterFeedDocuments.h"
#include "backend/domainwire/NativeDomainWire.h"
#include "backend/session/NativeBackendSession.h"
#include "backend/session/SessionCall.h"
#include "backend/session/WrittenAnswer.h"
#include "support/text/Text.h"
#include "support/text/Whitespace.h"

namespace kw {

namespace {

namespace wire = NativeDomainWire;
using Route = NativeBackendRoute;

constexpr std::size_t kMaxReply = 280;

Task<JSONValue> readFeed(std::shared_ptr<BackendClient> client) {
  auto read = session::read(*client, Route::characterFeed);
  JSONValue answer = co_await read;
  wire::characterFeed(answer);
  co_return answer;
}

Task<JSONValue> reply(std::shared_ptr<BackendClient> client, std::string postId, std::string text) {
  // The reply is trimmed of white space and line ends of every kind
  // (U+0085 included) but keeps a byte-order mark, which is no white space.
  const std::string trimmed(text::trimWhitespacesAndNewlines(text));
  const std::size_t units = text::utf16Length(trimmed);
  session::require(!postId.empty() && units >= 1 && units <= kMaxReply, "invalid_character_feed_reply");
  JSONValue::Object body = session::mutationBody(*client);
  body.emplace("postId", postId);
  body.emplace("text", trimmed);
  auto send = session::write(*client, Route::characterFeedReply, JSONValue(std::move(body)));
  JSONValue answer = co_await send;
  checkWrittenAnswer([&] {
    wire::characterFeedPost(answer);
    if (answer.find("id")->text() != postId) throw wire::failure("invalid_character_feed_post");
  });
  co_return answer;
}

Task<JSONValue> markSeen(std::shared_ptr<BackendClient> client, double seenAt) {
  session::require(std::isfinite(seenAt) && seenAt >= 0 && seenAt <= static_cast<double>(maxWireInteger) &&
                       std::trunc(seenAt) == seenAt,
                   "invalid_character_feed_seen");
  JSONValue::Object body = session::mutationBody(*client);
  body.emplace("seenAt", JSONValue(static_cast<std::int64_t>(seenAt)));
  auto send = session::write(*client, Route::characterFeedSeen, JSONValue(std::move(body)));
  JSONValue answer = co_await send;
  checkWrittenAnswer([&] { wire::characterFeed(answer); });
  co_return answer;
}

Task<JSONValue> unavailable() {
  session::refuse("character_feed_unavailable");
  co_return JSONValue();
}

}  // namespace

Task<JSONValue> NativeBackendSession::characterFeed() const {
  return capabilities_.contains("character.feed") ? readFeed(client_) : unavailable();
}

Task<JSONValue> NativeBackendSession::replyCharacterFeed(std::string postId, std::string text) const {
  if (!capabilities_.contains("character.feed")) return unavailable();
  return reply(client_, std::move(postId), std::move(text));
}

Task<JSONValue> NativeBackendSession::markCharacterFeedSeen(double seenAt) const {
  if (!capabilities_.contains("character.feed")) return unavailable();
  return markSeen(client_, seenAt);
}

}  // namespace kw
