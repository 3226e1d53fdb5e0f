#pragma once

#include "backend/domainwire/NativeDomainWire.h"

// The character feed: posts newest first, each with its thread of replies.
// Each rule returns when the value is acceptable and otherwise throws a
// BackendFailure carrying only its code: "invalid_domain_response" for a
// member set, else the code of the record whose rule was broken.
namespace kw::NativeDomainWire {

// At most 50 posts, newest first with unique ids, the unread counter and
// the read mark. "invalid_character_feed", or a post's own failure.
void characterFeed(const JSONValue& value);
// One post and its replies, reply ids unique within the post.
// "invalid_character_feed_post", or "invalid_character_feed_reply".
void characterFeedPost(const JSONValue& value);

}  // namespace kw::NativeDomainWire
