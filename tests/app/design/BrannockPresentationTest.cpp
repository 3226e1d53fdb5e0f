#include "app/design/BrannockPresentation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/json/JSON.h"
#include "support/json/JSONValue.h"

namespace kw {

namespace {

std::vector<JSONValue> parseItems(const char* array) { return parseJSON(array).values(); }

// The "id" of each item (of its message when it has one), in order.
std::vector<std::string> ids(const std::vector<JSONValue>& items) {
  std::vector<std::string> result;
  for (const auto& item : items) {
    const JSONValue* message = item.find("message");
    result.push_back(item.text("id", message ? message->text("id", "?") : "?"));
  }
  return result;
}

using Ids = std::vector<std::string>;

const char* correctionEvent = R"({"status": "finished", "effect": "activity-corrected",
                                  "correction": {"undoToken": "u1", "entryID": "e"}})";

TEST(NativeTimelineTest, KeepsOnlyWhatTheChatShows) {
  const std::string items = std::string(R"([
    {"id": "user", "role": "user", "text": "hi"},
    {"id": "nested", "message": {"role": "assistant", "content": "hello"}},
    {"id": "empty", "role": "user", "text": "", "content": "not read"},
    {"id": "system-role", "role": "system", "text": "x"},
    {"id": "no-role", "text": "x"},
    {"id": "status", "kind": "system", "tone": "status"},
    {"id": "character", "kind": "system", "tone": "character"},
    {"id": "memory", "kind": "system", "tone": "memory"},
    {"id": "error", "kind": "system", "tone": "error"},
    {"id": "other-tone", "kind": "system", "tone": "debug"},
    {"id": "no-tone", "kind": "system"},
    {"id": "corrected", "kind": "tool-event", "toolEvent": )") +
                            correctionEvent + R"(},
    {"id": "no-undo", "kind": "tool-event", "toolEvent": {"status": "finished", "effect": "activity-corrected",
                                                           "correction": {"undoToken": ""}}},
    {"id": "running", "kind": "tool-event", "toolEvent": {"status": "running", "effect": "activity-corrected",
                                                           "correction": {"undoToken": "u"}}},
    {"id": "other-effect", "kind": "tool-event", "toolEvent": {"status": "finished", "effect": "note",
                                                                "correction": {"undoToken": "u"}}}
  ])";
  EXPECT_EQ(ids(nativeBrannockTimelineItems(parseItems(items.c_str()))),
            (Ids{"user", "nested", "status", "character", "memory", "error", "corrected"}));
}

TEST(NativeTimelineTest, OrdersByTimeStablyWithNoTimeFirst) {
  const auto items = parseItems(R"([
    {"id": "b", "role": "user", "text": "x", "createdAt": 20},
    {"id": "a", "role": "user", "text": "x", "createdAt": 10},
    {"id": "c", "kind": "system", "tone": "status", "createdAt": 20},
    {"id": "nested", "message": {"role": "user", "text": "x", "createdAt": 15}},
    {"id": "own-wins", "createdAt": 5, "message": {"role": "user", "text": "x", "createdAt": 30}},
    {"id": "text-time", "role": "user", "text": "x", "createdAt": "2026-01-01T00:00:00Z"},
    {"id": "none", "role": "assistant", "text": "x"}
  ])");
  EXPECT_EQ(ids(nativeBrannockTimelineItems(items)), (Ids{"text-time", "none", "own-wins", "a", "nested", "b", "c"}));
}

TEST(NativeTimelineTest, ALimitKeepsTheLastMessagesAndEverySystemItem) {
  const auto items = parseItems(R"([
    {"id": "s1", "kind": "system", "tone": "status", "createdAt": 1},
    {"id": "m1", "role": "user", "text": "x", "createdAt": 2},
    {"id": "m2", "role": "assistant", "text": "x", "createdAt": 3},
    {"id": "s2", "kind": "system", "tone": "memory", "createdAt": 4},
    {"id": "m3", "role": "user", "text": "x", "createdAt": 5},
    {"id": "m4", "role": "assistant", "text": "x", "createdAt": 6},
    {"id": "s3", "kind": "system", "tone": "error", "createdAt": 7},
    {"id": "m5", "role": "user", "text": "x", "createdAt": 8}
  ])");
  EXPECT_EQ(ids(nativeBrannockTimelineItems(items, 2)), (Ids{"s1", "s2", "m4", "s3", "m5"}));
  EXPECT_EQ(ids(nativeBrannockTimelineItems(items, 0)), (Ids{"s1", "s2", "s3"}));
  EXPECT_EQ(ids(nativeBrannockTimelineItems(items, -3)), (Ids{"s1", "s2", "s3"}));
  EXPECT_EQ(ids(nativeBrannockTimelineItems(items, 99)).size(), 8u);
}

TEST(NativeTimelineTest, MessagesAreMatchedByTheTextOfTheirIds) {
  // The message's own id is read where its text is: in "message" when that
  // is an object. A missing id reads like any other missing id, so one kept
  // message without an id keeps them all; 1 and "1" read alike.
  const auto items = parseItems(R"([
    {"message": {"role": "user", "text": "a"}, "createdAt": 1},
    {"message": {"id": 1, "role": "user", "text": "b"}, "createdAt": 2},
    {"message": {"role": "user", "text": "c"}, "createdAt": 3},
    {"message": {"id": "1", "role": "user", "text": "d"}, "createdAt": 4}
  ])");
  std::vector<std::string> texts;
  for (const auto& item : nativeBrannockTimelineItems(items, 1)) texts.push_back(item["message"]->text("text", ""));
  EXPECT_EQ(texts, (Ids{"b", "d"}));
  texts.clear();
  for (const auto& item : nativeBrannockTimelineItems(items, 2)) texts.push_back(item["message"]->text("text", ""));
  EXPECT_EQ(texts, (Ids{"a", "b", "c", "d"}));
}

TEST(NativeCorrectionTest, TheWholeCorrectionOfAFinishedCorrectedEvent) {
  const JSONValue item = parseJSON(std::string(R"({"kind": "tool-event", "toolEvent": )") + correctionEvent + "}");
  EXPECT_EQ(nativeBrannockCorrection(item), parseJSON(R"({"undoToken": "u1", "entryID": "e"})"));
  for (const char* none : {R"({"toolEvent": {"status": "finished", "effect": "activity-corrected"}})",
                           R"({"toolEvent": {"status": "finished", "effect": "activity-corrected",
                                             "correction": {"undoToken": 3}}})",
                           R"({"toolEvent": "finished"})", R"({})", R"("x")"}) {
    EXPECT_EQ(nativeBrannockCorrection(parseJSON(none)), std::nullopt) << none;
  }
}

TEST(NativeChatBubbleTest, MoodHeadsOfTheCharactersReplies) {
  struct Row {
    const char* item;
    std::optional<std::string> head;
  };
  const std::string dir = "images/brannock-sprites/mood-heads/";
  const Row rows[] = {
      {R"({"role": "assistant", "presenceIntent": " Menacing\n"})", dir + "sulking.png"},
      {R"({"role": "assistant", "presenceIntent": "WHINING"})", dir + "hurt.png"},
      {R"({"role": "assistant", "presenceIntent": "curious"})", dir + "curious.png"},
      {R"({"message": {"role": "assistant", "presenceIntent": "proud"}, "presenceIntent": "tired"})",
       dir + "proud.png"},
      {R"({"role": "assistant", "presenceIntent": "furious"})", dir + "neutral.png"},
      {R"({"role": "assistant", "presenceIntent": "warm up"})", dir + "neutral.png"},
      {R"({"role": "assistant"})", dir + "neutral.png"},
      // Full Unicode lower-casing: the Kelvin sign lowers to "k".
      {"{\"role\": \"assistant\", \"presenceIntent\": \"SUL\u212AING\"}", dir + "sulking.png"},
      {R"({"role": "user", "presenceIntent": "warm"})", std::nullopt},
      {R"({"presenceIntent": "warm"})", std::nullopt},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(nativeChatBubblePresentation(parseJSON(row.item)), NativeChatBubblePresentation{row.head}) << row.item;
  }
}

TEST(NativeIntegrationSectionsTest, RequestedSectionsAndWebhookAvailability) {
  using Sections = std::vector<std::string>;
  EXPECT_EQ(nativeIntegrationSections("webhook", false), Sections{});
  EXPECT_EQ(nativeIntegrationSections("webhook", true), Sections{"webhook"});
  EXPECT_EQ(nativeIntegrationSections("external", false), Sections{"external"});
  EXPECT_EQ(nativeIntegrationSections("anything", true), (Sections{"external", "webhook"}));
  EXPECT_EQ(nativeIntegrationSections("", false), Sections{"external"});
}

TEST(NativeModelRoutePatchTest, KeepsTheFourRouteFieldsOfASevenRouteTask) {
  const auto fields = parseJSON(R"({"enabled": true, "provider": "p", "model": "m", "baseURL": null, "apiKey": "k"})");
  EXPECT_EQ(
      nativeModelRoutePatch("chat", fields.dictionary()),
      parseJSON(R"({"modelRouting": {"chat": {"enabled": true, "provider": "p", "model": "m", "baseURL": null}}})"));
  EXPECT_EQ(nativeModelRoutePatch("activityRecap", {}), parseJSON(R"({"modelRouting": {"activityRecap": {}}})"));
  EXPECT_TRUE(nativeModelRoutePatch("translation", fields.dictionary()).isNull());
  EXPECT_TRUE(nativeModelRoutePatch("Chat", fields.dictionary()).isNull());
}

}  // namespace

}  // namespace kw
