#include "app/chatpage/NativeChatSearchModel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "support/async/ManualExecutor.h"
#include "support/json/JSON.h"
#include "support/localization/Localization.h"
#include "tests/store/testing/FakeChatPageStore.h"

namespace kw {

namespace {

using namespace std::chrono_literals;
using testing::FakeChatPageStore;
using Answer = FakeChatPageStore::Answer;

// `count` characters: digits cycling from `first`.
std::string digits(std::size_t count, int first = 0) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += static_cast<char>('0' + (first + i) % 10);
  return text;
}

std::string repeated(std::string_view piece, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += piece;
  return text;
}

TEST(NativeChatSearchSnippetTest, CutsAroundTheFirstMatchInCharacters) {
  const std::string family = "👨‍👩‍👧";  // one character of five scalars
  const std::string flag = "🇯🇵";
  struct Case {
    const char* name;
    std::string text;
    std::string keyword;
    std::string snippet;
  };
  const std::string head = digits(10);
  const std::string after = std::string(490 - 3, 'x');  // 500 characters with "KEY"
  const Case cases[] = {
      {"match at 10 of 500: no leading ellipsis, 130 after", head + "KEY" + after, "KEY",
       head + "KEY" + after.substr(0, 130) + "…"},
      {"no match: the first 180, no ellipsis", digits(500), "abc", digits(180)},
      {"empty keyword: the first 180", digits(500), "", digits(180)},
      {"short text without a match stays whole", "hello", "zzz", "hello"},
      {"match at the start", "KEY" + digits(200), "KEY", "KEY" + digits(130) + "…"},
      {"match at the end", digits(200) + "KEY", "KEY", "…" + digits(50, 150) + "KEY"},
      {"whole text in the window", "ab KEY cd", "key", "ab KEY cd"},
      {"case-insensitive Latin, original text kept", digits(60) + "HeLLo WORLD!", "hello world",
       "…" + digits(50, 10) + "HeLLo WORLD!"},
      {"only the first occurrence", "a KEY b KEY", "key", "a KEY b KEY"},
      {"emoji sequences count as one character at the cut",
       repeated(family, 60) + "KEY" + repeated(flag, 140), "KEY",
       "…" + repeated(family, 50) + "KEY" + repeated(flag, 130) + "…"},
  };
  for (const Case& c : cases) EXPECT_EQ(nativeChatSearchSnippet(c.text, c.keyword), c.snippet) << c.name;
}

TEST(NativeChatSearchSnippetTest, FoldsCaseOnlyCodePointByCodePoint) {
  // Simple folding: "ß" does not become "ss", an accent is not dropped, and
  // Greek and Cyrillic letters match across case.
  EXPECT_EQ(nativeChatSearchSnippet("Strasse", "straße"), "Strasse");  // not found: the whole text
  EXPECT_EQ(nativeChatSearchSnippet(digits(60) + "CAFÉ", "café"), "…" + digits(50, 10) + "CAFÉ");
  EXPECT_EQ(nativeChatSearchSnippet(digits(60) + "CAFE", "café"), digits(60) + "CAFE");
  EXPECT_EQ(nativeChatSearchSnippet(digits(60) + "ΣΟΦΙΑ", "σοφια"), "…" + digits(50, 10) + "ΣΟΦΙΑ");
}

TEST(NativeChatSearchSnippetTest, AMatchInsideACharacterCutsAtThatCharacter) {
  // "e" + combining acute is one character; the match "e" starts it, and
  // the window counts it whole.
  const std::string text = digits(60) + "e\u0301" + digits(200);
  EXPECT_EQ(nativeChatSearchSnippet(text, "e"), "…" + digits(50, 10) + "e\u0301" + digits(130) + "…");
  // The match ends inside the character: it is taken whole.
  EXPECT_EQ(nativeChatSearchSnippet("x e\u0301 y", "x e"), "x e\u0301 y");
}

JSONValue hit(const std::string& id, const std::string& text) {
  return JSONValue::object(
      {{"id", JSONValue(id)}, {"role", JSONValue("user")}, {"text", JSONValue(text)}, {"createdAt", JSONValue(0.0)}});
}

Answer page(std::vector<JSONValue> items, JSONValue cursor = JSONValue(), std::chrono::milliseconds delay = 100ms) {
  Answer answer;
  answer.result = JSONValue::object({{"items", JSONValue(JSONValue::Array(items.begin(), items.end()))},
                                     {"nextCursor", std::move(cursor)}});
  answer.delay = delay;
  return answer;
}

Answer failure(std::chrono::milliseconds delay = 100ms) {
  Answer answer;
  answer.failure = "transport_failed";
  answer.delay = delay;
  return answer;
}

// 2024-03-05 19:00 UTC.
constexpr double march5Evening = 1709665200000.0;

class NativeChatSearchModelTest : public ::testing::Test {
 protected:
  ManualExecutor executor;
  FakeChatPageStore store;
  NativeChatSearchModel model{store, executor};

  void SetUp() override {
    store.reading.isConnected = true;
    store.reading.brannockVisible = true;
  }
  void settle() { executor.advance(1s); }
  std::vector<std::string> ids() const {
    std::vector<std::string> result;
    for (std::size_t i = 0; i < model.items().size(); ++i) result.push_back(model.itemID(i));
    return result;
  }
  std::string params(std::size_t read) const { return writeJSON(store.reads.at(read)); }
};

TEST_F(NativeChatSearchModelTest, TheQueryGatesTheButtonAndReturn) {
  const std::string full = std::string(200, 'a');
  struct Case {
    const char* name;
    std::string query;
    bool button;
    // The keyword Return sends, or empty for none.
    std::string sent;
  };
  const Case cases[] = {
      {"blank", " \n\t ", false, ""},
      {"trimmed", "  hi \n", true, "hi"},
      {"200 units", full, true, full},
      {"200 units and trailing blanks", full + "   ", false, full},
      {"201 units after trimming", " " + full + "a ", false, ""},
      {"200 units of astral characters count twice", repeated("😀", 100), true, repeated("😀", 100)},
      {"101 astral characters are 202 units", repeated("😀", 101), false, ""},
  };
  for (const Case& c : cases) {
    store.reads.clear();
    model.setQuery(c.query);
    EXPECT_EQ(model.canSearch(), c.button) << c.name;
    model.submit();
    settle();
    if (c.sent.empty()) {
      EXPECT_TRUE(store.reads.empty()) << c.name;
    } else {
      ASSERT_EQ(store.reads.size(), 1u) << c.name;
      EXPECT_EQ(store.reads[0].text("keyword", ""), c.sent) << c.name;
    }
  }
}

TEST_F(NativeChatSearchModelTest, AHiddenChatPageSearchesNothing) {
  store.reading.brannockVisible = false;
  model.setQuery("hi");
  model.submit();
  settle();
  EXPECT_TRUE(store.reads.empty());
  EXPECT_FALSE(model.loading());
}

TEST_F(NativeChatSearchModelTest, PagesKeepOldHitsUntilReplacedAndEarlierUsesTheStoredKeyword) {
  store.answers.push_back(page({hit("1", "one"), hit("2", "two")}, JSONValue("c1")));
  model.setQuery("  old ");
  model.submit();
  settle();
  EXPECT_EQ(params(0), R"({"keyword":"old","limit":100})");
  EXPECT_EQ(model.searched(), "old");
  EXPECT_TRUE(model.showsEarlier());

  // "更早" after the field was edited: the stored keyword and the cursor;
  // its hits are appended.
  model.setQuery("new");
  store.answers.push_back(page({hit("3", "three")}, JSONValue("c2")));
  model.earlier();
  executor.advance(50ms);
  EXPECT_TRUE(model.loading());
  EXPECT_FALSE(model.showsNoHits());
  settle();
  EXPECT_EQ(params(1), R"({"before":"c1","keyword":"old","limit":100})");
  EXPECT_EQ(ids(), (std::vector<std::string>{"message:1", "message:2", "message:3"}));
  EXPECT_EQ(model.cursor(), JSONValue("c2"));

  // A new search: the old hits stay while it loads; a failure keeps them,
  // with the keyword and the cursor.
  store.answers.push_back(failure());
  model.submit();
  executor.advance(50ms);
  EXPECT_TRUE(model.loading());
  EXPECT_EQ(model.items().size(), 3u);
  settle();
  EXPECT_TRUE(model.failed());
  EXPECT_FALSE(model.loading());
  EXPECT_EQ(model.items().size(), 3u);
  EXPECT_EQ(model.searched(), "old");
  EXPECT_EQ(model.cursor(), JSONValue("c2"));
  EXPECT_EQ(store.reading.error, "transport_failed");  // the store's own report

  // Retried: replaced; a page without a cursor (or a null one) hides "更早".
  store.answers.push_back(page({hit("9", "new one")}));
  model.submit();
  settle();
  EXPECT_FALSE(model.failed());
  EXPECT_EQ(model.searched(), "new");
  EXPECT_EQ(ids(), (std::vector<std::string>{"message:9"}));
  EXPECT_FALSE(model.showsEarlier());

  Answer bare;
  bare.result = JSONValue::object({{"items", JSONValue("not an array")}});
  store.answers.push_back(bare);
  model.submit();
  settle();
  EXPECT_TRUE(model.items().empty());
  EXPECT_TRUE(model.cursor().isNull());
  EXPECT_TRUE(model.showsNoHits());
}

TEST_F(NativeChatSearchModelTest, OnlyTheNewestOfOverlappingReadsApplies) {
  store.answers.push_back(page({hit("slow", "a")}, JSONValue("c"), 500ms));
  store.answers.push_back(page({hit("fast", "b")}, JSONValue(), 100ms));
  model.setQuery("first");
  model.submit();
  model.setQuery("second");
  model.submit();
  executor.advance(200ms);
  EXPECT_FALSE(model.loading());
  EXPECT_EQ(ids(), (std::vector<std::string>{"message:fast"}));
  settle();  // the slow one ends: dropped, and it does not touch loading
  EXPECT_EQ(ids(), (std::vector<std::string>{"message:fast"}));
  EXPECT_EQ(model.searched(), "second");
  EXPECT_TRUE(model.cursor().isNull());

  // The older read ends first while the newer still runs: loading stays.
  store.answers.push_back(page({hit("x", "x")}, JSONValue(), 100ms));
  store.answers.push_back(page({hit("y", "y")}, JSONValue(), 300ms));
  model.submit();
  model.submit();
  executor.advance(150ms);
  EXPECT_TRUE(model.loading());
  EXPECT_EQ(ids(), (std::vector<std::string>{"message:fast"}));
  settle();
  EXPECT_EQ(ids(), (std::vector<std::string>{"message:y"}));
}

TEST_F(NativeChatSearchModelTest, StaleResultsAreDropped) {
  struct Case {
    const char* name;
    std::function<void(NativeChatSearchModel&, FakeChatPageStore&)> meanwhile;
  };
  const Case cases[] = {
      {"closed", [](NativeChatSearchModel& m, FakeChatPageStore&) { m.close(); }},
      {"data generation", [](NativeChatSearchModel&, FakeChatPageStore& s) {
         s.change([](NativeChatPageReading& r) { ++r.dataGeneration; });
       }},
      {"chat page hidden", [](NativeChatSearchModel&, FakeChatPageStore& s) {
         s.change([](NativeChatPageReading& r) { r.brannockVisible = false; });
       }},
  };
  for (const Case& c : cases) {
    NativeChatSearchModel search(store, executor);
    store.answers.push_back(page({hit("1", "a")}, JSONValue("c")));
    search.setQuery("a");
    search.submit();
    executor.advance(50ms);
    c.meanwhile(search, store);
    settle();
    EXPECT_TRUE(search.items().empty()) << c.name;
    EXPECT_TRUE(search.searched().empty()) << c.name;
    EXPECT_TRUE(search.cursor().isNull()) << c.name;
    EXPECT_FALSE(search.loading()) << c.name;
    store.change([](NativeChatPageReading& r) { r.brannockVisible = true; });
  }
}

TEST_F(NativeChatSearchModelTest, ANewPresentationStartsEmpty) {
  store.answers.push_back(page({hit("1", "a")}, JSONValue("c")));
  model.setQuery("a");
  model.submit();
  settle();
  store.answers.push_back(page({hit("2", "b")}, JSONValue("d"), 500ms));
  model.earlier();
  executor.advance(50ms);
  model.close();
  EXPECT_TRUE(model.query().empty());
  EXPECT_TRUE(model.items().empty());
  EXPECT_FALSE(model.loading());
  EXPECT_FALSE(model.showsEarlier());
  EXPECT_FALSE(model.showsNoHits());
  settle();  // the read of the closed presentation ends: nothing returns
  EXPECT_TRUE(model.items().empty());
  EXPECT_TRUE(model.searched().empty());
}

TEST_F(NativeChatSearchModelTest, RowsShowThePeriodAndTheSnippetOfTheSearchedKeyword) {
  NativeLocalization::setLanguage("en-US");
  JSONValue item = hit("1", digits(60) + "Hello");
  item.mutableObject()->insert_or_assign("createdAt", JSONValue(march5Evening));
  store.answers.push_back(page({item}));
  model.setQuery("hello");
  model.submit();
  settle();
  model.setQuery("something else");
  EXPECT_EQ(model.snippet(0), "…" + digits(50, 10) + "Hello");
  EXPECT_EQ(model.periodLabel(0, march5Evening + 86400000.0 * 10, {"UTC"}), "Mar 5 Evening");
  NativeLocalization::setLanguage("zh-CN");
}

}  // namespace

}  // namespace kw
