#include "backend/domainwire/CharacterFeedDocuments.h"

#include <set>
#include <string>

#include "support/text/Text.h"

namespace kw::NativeDomainWire {

namespace {

constexpr std::size_t kMaxPosts = 50;

void rule(bool accepted, const char* code) {
  if (!accepted) throw failure(code);
}

bool isNonEmpty(const JSONValue& value) { return value.string() && !value.string()->empty(); }

}  // namespace

void characterFeedPost(const JSONValue& value) {
  constexpr const char* code = "invalid_character_feed_post";
  exact(value, {"id", "createdAt", "kind", "text", "replies"});
  const JSONValue& kind = *value.find("kind");
  rule(isNonEmpty(*value.find("id")) && isCount(*value.find("createdAt")) && kind.string() &&
           text::isOneOf(*kind.string(), {"daily", "secret", "release", "birthday"}) &&
           value.find("text")->isString() && value.find("replies")->isArray(),
       code);
  std::set<std::string> ids;
  for (const JSONValue& reply : value.find("replies")->values()) {
    exact(reply, {"id", "author", "text", "createdAt"});
    const JSONValue& id = *reply.find("id");
    const JSONValue& author = *reply.find("author");
    rule(isNonEmpty(id) && ids.insert(*id.string()).second && author.string() &&
             text::isOneOf(*author.string(), {"user", "brannock"}) && reply.find("text")->isString() &&
             isCount(*reply.find("createdAt")),
         "invalid_character_feed_reply");
  }
}

void characterFeed(const JSONValue& value) {
  constexpr const char* code = "invalid_character_feed";
  exact(value, {"posts", "unreadCount", "lastSeenAt"});
  const JSONValue::Array* posts = value.find("posts")->array();
  const JSONValue& lastSeenAt = *value.find("lastSeenAt");
  rule(posts && posts->size() <= kMaxPosts && isCount(*value.find("unreadCount")) &&
           (lastSeenAt.isNull() || isCount(lastSeenAt)),
       code);
  std::set<std::string> ids;
  const JSONValue* previous = nullptr;
  for (const JSONValue& post : *posts) {
    characterFeedPost(post);
    rule(ids.insert(post.find("id")->text()).second, code);
    rule(!previous || *post.find("createdAt")->number() <= *previous->find("createdAt")->number(), code);
    previous = &post;
  }
}

}  // namespace kw::NativeDomainWire
