#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/domainwire/CharacterFeedDocuments.h"
#include "tests/backend/session/DeliveryTesting.h"

namespace kw::testing {
namespace {

using fake::FakeAnswer;

JSONValue reply(const char* id, const char* author = "user") {
  return JSONValue::object({{"id", id}, {"author", author}, {"text", "Hi"}, {"createdAt", 5}});
}

JSONValue post(const std::string& id, std::int64_t createdAt, JSONValue::Array replies = {}) {
  return JSONValue::object({{"id", id},
                            {"createdAt", createdAt},
                            {"kind", "daily"},
                            {"text", "Rain."},
                            {"replies", JSONValue(std::move(replies))}});
}

JSONValue feedOf(JSONValue::Array posts) {
  return JSONValue::object({{"posts", JSONValue(std::move(posts))}, {"unreadCount", 0}, {"lastSeenAt", nullptr}});
}

JSONValue::Array postsCounting(int count) {
  JSONValue::Array posts;
  for (int i = 0; i < count; ++i) posts.push_back(post("p" + std::to_string(i), 1000 - i));
  return posts;
}

std::string ruleOutcome(void (*rule)(const JSONValue&), const JSONValue& value) {
  try {
    rule(value);
    return "";
  } catch (const BackendFailure& failure) {
    return failure.code() + (failure.outcomeUnknown() ? " unknown" : "");
  }
}

TEST(CharacterFeedRules, FeedsPostsAndRepliesAreCheckedInOrder) {
  namespace wire = NativeDomainWire;
  struct Case {
    std::string name;
    JSONValue feed;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"50 posts", feedOf(postsCounting(50)), ""},
      {"51 posts", feedOf(postsCounting(51)), "invalid_character_feed"},
      {"no posts", feedOf({}), ""},
      {"two posts at one time", feedOf({post("a", 7), post("b", 7)}), ""},
      {"oldest first", feedOf({post("a", 6), post("b", 7)}), "invalid_character_feed"},
      {"one id twice", feedOf({post("a", 7), post("a", 6)}), "invalid_character_feed"},
      {"read mark null", feedOf({}), ""},
      {"read mark a time", withMember(feedOf({}), "lastSeenAt", 1700000000000), ""},
      {"read mark fractional", withMember(feedOf({}), "lastSeenAt", 1.5), "invalid_character_feed"},
      {"read mark missing", withoutMember(feedOf({}), "lastSeenAt"), "invalid_domain_response"},
      {"unread count negative", withMember(feedOf({}), "unreadCount", -1), "invalid_character_feed"},
      {"a stray member", withMember(feedOf({}), "cursor", nullptr), "invalid_domain_response"},
      {"kind weekly", feedOf({withMember(post("a", 1), "kind", "weekly")}), "invalid_character_feed_post"},
      {"empty text", feedOf({withMember(post("a", 1), "text", "")}), ""},
      {"empty post id", feedOf({post("", 1)}), "invalid_character_feed_post"},
      {"post time past 2^53 - 1", feedOf({post("a", 1), withMember(post("b", 1), "createdAt", 9007199254740992.0)}),
       "invalid_character_feed_post"},
      {"post with a stray member", feedOf({withMember(post("a", 1), "pinned", true)}), "invalid_domain_response"},
      {"author assistant", feedOf({post("a", 1, {reply("r", "assistant")})}), "invalid_character_feed_reply"},
      {"both authors", feedOf({post("a", 1, {reply("r1", "user"), reply("r2", "brannock")})}), ""},
      {"one reply id twice in a post", feedOf({post("a", 1, {reply("r"), reply("r")})}),
       "invalid_character_feed_reply"},
      {"one reply id in two posts", feedOf({post("a", 2, {reply("r")}), post("b", 1, {reply("r")})}), ""},
      {"reply without a time", feedOf({post("a", 1, {withoutMember(reply("r"), "createdAt")})}),
       "invalid_domain_response"},
      {"reply text a number", feedOf({post("a", 1, {withMember(reply("r"), "text", 3)})}),
       "invalid_character_feed_reply"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ruleOutcome(wire::characterFeed, c.feed), c.expected);
  }
  JSONValue sample = JSONValue::object(
      {{"posts", JSONValue(fake::FakeDeliveryPlane::samplePosts())}, {"unreadCount", 1}, {"lastSeenAt", nullptr}});
  EXPECT_EQ(ruleOutcome(wire::characterFeed, sample), "");
}

class CharacterFeedTest : public DeliverySessionTest {
 protected:
  CharacterFeedTest() { addCapability("character.feed"); }
};

TEST_F(CharacterFeedTest, TheFeedIsReadRepliedToAndMarkedSeen) {
  auto s = session({"character.feed"});
  JSONValue feed = run(s->characterFeed());
  EXPECT_EQ(sent().back().method, "GET");
  EXPECT_EQ(lastQuery(), "generation=gen_1");
  ASSERT_EQ(feed.list("posts").size(), 2u);
  EXPECT_EQ(feed.number("unreadCount", -1), 1);

  // 280 letters inside spaces and line feeds go out without them.
  const std::string letters(280, 'x');
  JSONValue updated = run(s->replyCharacterFeed("post-1", " \n" + letters + "\n  "));
  EXPECT_EQ(lastBody(), JSONValue::object({{"generation", "gen_1"}, {"postId", "post-1"}, {"text", letters}}));
  EXPECT_EQ(updated.list("replies").back().text("text", ""), letters);

  JSONValue seen = run(s->markCharacterFeedSeen(1699999999999));
  EXPECT_EQ(lastBody(), JSONValue::object({{"generation", "gen_1"}, {"seenAt", std::int64_t{1699999999999}}}));
  EXPECT_EQ(seen.number("unreadCount", -1), 0);
  EXPECT_EQ(seen.number("lastSeenAt", 0), 1699999999999);
  EXPECT_EQ(outcome(s->markCharacterFeedSeen(0)), "");
  expectNoViolations();
}

TEST_F(CharacterFeedTest, RepliesAreTrimmedOfWhiteSpaceButKeepAByteOrderMark) {
  struct Case {
    std::string text;
    std::string sent;
  };
  const std::vector<Case> cases = {
      {"hi\uFEFF", "hi\uFEFF"}, {"hi\u0085", "hi"}, {"\u3000\u00a0hi\u2029\u202f", "hi"},
      {"\u200bhi", "\u200bhi"}, {"h i", "h i"},
  };
  auto s = session({"character.feed"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent);
    EXPECT_EQ(outcome(s->replyCharacterFeed("post-1", c.text)), "");
    EXPECT_EQ(lastBody().text("text", ""), c.sent);
  }
}

TEST_F(CharacterFeedTest, ReplyAndSeenAnswersAreCheckedAndKeepTheirOutcomeOpen) {
  auto replying = calling([](const NativeBackendSession& s) { return s.replyCharacterFeed("post-1", "Nice"); });
  auto marking = calling([](const NativeBackendSession& s) { return s.markCharacterFeedSeen(5); });
  auto s = session({"character.feed"});
  expectOutcomes(
      *s, "v1/character/feed/reply",
      {
          {FakeAnswer::withJSON(post("post-1", 1)), {"the post", replying, ""}},
          {FakeAnswer::withJSON(post("post-2", 1)), {"another post", replying, "invalid_character_feed_post unknown"}},
          {FakeAnswer::withJSON(withMember(post("post-1", 1), "kind", "weekly")),
           {"a bad post", replying, "invalid_character_feed_post unknown"}},
          {FakeAnswer::withJSON(post("post-1", 1, {reply("r", "assistant")})),
           {"a bad reply", replying, "invalid_character_feed_reply unknown"}},
          {FakeAnswer::withJSON(withoutMember(post("post-1", 1), "replies")),
           {"no replies", replying, "invalid_domain_response unknown"}},
      });
  expectOutcomes(*s, "v1/character/feed/seen",
                 {
                     {FakeAnswer::withJSON(feedOf({})), {"a feed", marking, ""}},
                     {FakeAnswer::withJSON(feedOf({post("a", 1), post("b", 2)})),
                      {"oldest first", marking, "invalid_character_feed unknown"}},
                     {FakeAnswer::withJSON(withoutMember(feedOf({}), "lastSeenAt")),
                      {"no read mark", marking, "invalid_domain_response unknown"}},
                 });
  // A read keeps a malformed answer's outcome known.
  backend.script("v1/character/feed", FakeAnswer::withJSON(feedOf({post("a", 1), post("b", 2)})));
  EXPECT_EQ(outcome(s->characterFeed()), "invalid_character_feed");
}

TEST_F(CharacterFeedTest, BadArgumentsAndAMissingCapabilitySendNothing) {
  auto reply = [](std::string postId, std::string text) {
    return calling([=](const NativeBackendSession& s) { return s.replyCharacterFeed(postId, text); });
  };
  auto seen = [](double at) {
    return calling([=](const NativeBackendSession& s) { return s.markCharacterFeedSeen(at); });
  };
  expectRefusedWithoutSending(
      *session({"character.feed"}),
      {
          {"empty post id", reply("", "Nice"), "invalid_character_feed_reply"},
          {"only white space", reply("post-1", "  \u3000\n"), "invalid_character_feed_reply"},
          {"281 letters", reply("post-1", std::string(281, 'x')), "invalid_character_feed_reply"},
          {"140 astral characters and one more",
           reply("post-1",
                 [] {
                   std::string text;
                   for (int i = 0; i < 140; ++i) text += "\U0001F600";
                   return text + "x";
                 }()),
           "invalid_character_feed_reply"},
          {"seen at 1.5", seen(1.5), "invalid_character_feed_seen"},
          {"seen at -1", seen(-1), "invalid_character_feed_seen"},
          {"seen at 2^53", seen(9007199254740992.0), "invalid_character_feed_seen"},
          {"seen at NaN", seen(std::nan("")), "invalid_character_feed_seen"},
          {"seen at infinity", seen(std::numeric_limits<double>::infinity()), "invalid_character_feed_seen"},
      });
  expectRefusedWithoutSending(*session({"capability-offers"}),
                              {
                                  {"read", calling([](const NativeBackendSession& s) { return s.characterFeed(); }),
                                   "character_feed_unavailable"},
                                  {"reply", reply("post-1", "Nice"), "character_feed_unavailable"},
                                  {"seen", seen(0), "character_feed_unavailable"},
                              });
}

TEST_F(DeliverySessionTest, TheFakeFeedAnswersOnlyAccountsThatAnnounceIt) {
  // The session believes in the feed; the account does not offer it.
  EXPECT_EQ(outcome(session({"character.feed"})->characterFeed()), "not_found 404");
}

}  // namespace
}  // namespace kw::testing
