#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <stdexcept>

#include "app/surface/NativeLateReplySuggestions.h"
#include "app/surface/NativeReplySuggestionLayout.h"
#include "support/async/ManualExecutor.h"
#include "support/async/Sleep.h"

namespace kw {

namespace {

using namespace std::chrono_literals;
using View = kw::ReplySuggestionsView;
using Seconds = std::chrono::duration<double>;

std::vector<kw::ChatReplySuggestion> deckOf(std::initializer_list<const char*> texts) {
  std::vector<kw::ChatReplySuggestion> deck;
  for (const char* text : texts) deck.push_back({text, {}, {}});
  return deck;
}

// Reads that take `latency` and find the suggestions ready (or ended as
// `outcome`) from `readyAt` on, pending before; times in seconds from the
// start of the test.
class LateSuggestionsTest : public ::testing::Test {
 protected:
  enum class Outcome { ready, none, fails };

  kw::Clock::TimePoint at(double seconds) const {
    return start + std::chrono::duration_cast<kw::Clock::Duration>(Seconds(seconds));
  }
  double elapsed() const { return Seconds(executor.now() - start).count(); }

  void begin(double latency, double readyAt, Outcome outcome,
             std::optional<BackendCapabilityOffer> offer = std::nullopt) {
    fetcher.start(
        offer,
        [this, latency, readyAt, outcome]() -> kw::Task<View> {
          ++reads;
          co_await kw::sleep(std::chrono::duration_cast<kw::Clock::Duration>(Seconds(latency)));
          if (elapsed() + 1e-9 < readyAt) co_return View{"op", View::Status::pending, std::nullopt};
          if (outcome == Outcome::fails) throw std::runtime_error("offline");
          if (outcome == Outcome::none) co_return View{"op", View::Status::none, std::nullopt};
          co_return View{"op", View::Status::ready, deckOf({"Sure", "Later"})};
        },
        [this](std::vector<kw::ChatReplySuggestion> deck) {
          shownAt.push_back(elapsed());
          shown = std::move(deck);
        });
  }

  void runUntil(double seconds) { executor.advance(at(seconds) - executor.now()); }

  kw::ManualExecutor executor;
  kw::Clock::TimePoint start = executor.now();
  NativeLateReplySuggestions fetcher{executor};
  int reads = 0;
  std::vector<double> shownAt;
  std::vector<kw::ChatReplySuggestion> shown;
};

TEST_F(LateSuggestionsTest, ShownOnlyWhenTheyArriveInTime) {
  struct Case {
    const char* name;
    double latency;
    double readyAt;
    Outcome outcome;
    double speechEnds;
    std::optional<double> shownAt;
  };
  const Case cases[] = {
      {"ready before the speech ends: 0.5 s after it", 0, 0.6, Outcome::ready, 2.0, 2.5},
      {"ready 1 s after the end: at once", 0, 3.0, Outcome::ready, 2.0, 3.0},
      {"ready 2 s after the end: never", 0, 4.0, Outcome::ready, 2.0, std::nullopt},
      {"ready exactly 1.5 s after the end: never", 0, 3.5, Outcome::ready, 2.0, std::nullopt},
      {"one slow read answering 1.5 s after the end", 2.5, 0, Outcome::ready, 1.0, std::nullopt},
      {"one slow read answering 1 s after the end", 2.0, 0, Outcome::ready, 1.0, 2.0},
      {"status none", 0, 0.5, Outcome::none, 2.0, std::nullopt},
      {"the read fails", 0, 0.5, Outcome::fails, 2.0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fetcher.cancel();
    shownAt.clear();
    start = executor.now();
    begin(c.latency, c.readyAt, c.outcome);
    runUntil(c.speechEnds);
    fetcher.speechFinished();
    runUntil(c.speechEnds + 10);
    if (c.shownAt) {
      ASSERT_EQ(shownAt.size(), 1u);
      EXPECT_NEAR(shownAt[0], *c.shownAt, 1e-6);
      EXPECT_EQ(shown, deckOf({"Sure", "Later"}));
    } else {
      EXPECT_TRUE(shownAt.empty());
    }
  }
}

TEST_F(LateSuggestionsTest, AReplyWithACapabilityOfferGetsNone) {
  begin(0, 0, Outcome::ready, BackendCapabilityOffer{"screen", "offer-1"});
  EXPECT_FALSE(fetcher.active());
  fetcher.speechFinished();
  runUntil(5);
  EXPECT_EQ(reads, 0);
  EXPECT_TRUE(shownAt.empty());
}

TEST_F(LateSuggestionsTest, OnlyTheFirstSpeechEndCountsAndPollingStopsAtTheDeadline) {
  begin(0, 100, Outcome::ready);  // never ready
  runUntil(1.2);
  fetcher.speechFinished();
  runUntil(2.0);
  fetcher.speechFinished();  // ignored: the deadline stays 1.5 s after 1.2
  runUntil(10);
  // Polls at 0, 0.5, ..., 2.5; the deadline at 2.7 ends the wait after it.
  EXPECT_EQ(reads, 6);
}

TEST_F(LateSuggestionsTest, CancelBeforeTheEarlyDeckShowsPreventsIt) {
  begin(0, 0, Outcome::ready);
  runUntil(1.0);
  fetcher.speechFinished();
  runUntil(1.3);
  fetcher.cancel();
  runUntil(5);
  EXPECT_TRUE(shownAt.empty());
  EXPECT_FALSE(fetcher.active());
}

TEST_F(LateSuggestionsTest, ANewStartSilencesTheOldFetch) {
  begin(1.0, 0, Outcome::ready);
  runUntil(0.5);
  begin(0, 100, Outcome::ready);  // the first read is still out
  runUntil(1.2);
  fetcher.speechFinished();
  runUntil(5);
  EXPECT_TRUE(shownAt.empty());
}

// Every character is 7 points wide in this measure.
double sevenEach(std::string_view text) { return 7.0 * static_cast<double>(text.size()); }

TEST(ReplySuggestionLayout, ChipsAcceptedAndStacked) {
  struct Case {
    const char* name;
    std::vector<std::string> texts;
    double maximumWidth;
    double maximumHeight;
    std::vector<std::size_t> accepted;
  };
  const std::string wide(40, 'w');  // 280 + 48 = 328 points
  const Case cases[] = {
      {"five: only the first four", {"a", "b", "c", "d", "e"}, 400, 400, {0, 1, 2, 3}},
      {"a line break is skipped", {"one", "two\nlines", "three"}, 400, 400, {0, 2}},
      {"separators and NEL too", {"a", "b\u2028c", "d\u0085", "e"}, 400, 400, {0, 3}},
      {"CR and PS too", {"a", "b\rc", "d\u2029", "e"}, 400, 400, {0, 3}},
      {"wider than 300 even with room", {"ok", wide, "fine"}, 1000, 400, {0, 2}},
      {"wider than the maximum width", {"ok", "longer text", "fine"}, 100, 400, {0, 2}},
      {"height for one chip only", {"a", "b", "c"}, 400, 91.99, {}},
      {"height for exactly two", {"a", "b", "c"}, 400, 92, {0, 1}},
      {"one fits: none at all", {"a", wide}, 400, 400, {}},
  };
  for (const Case& c : cases) {
    const auto layout = NativeReplySuggestionLayout::make(c.texts, c.maximumWidth, c.maximumHeight, sevenEach);
    EXPECT_EQ(layout.accepted, c.accepted) << c.name;
    if (c.accepted.empty()) {
      EXPECT_EQ(layout.viewWidth, 0) << c.name;
      EXPECT_EQ(layout.viewHeight, 0) << c.name;
      EXPECT_TRUE(layout.chips.empty()) << c.name;
    }
  }
}

TEST(ReplySuggestionLayout, ChipsShareTheWidestWidthInsideTheShadowMargin) {
  const auto layout = NativeReplySuggestionLayout::make({"hi", "see you later", "ok"}, 400, 400, sevenEach);
  ASSERT_EQ(layout.chips.size(), 3u);
  EXPECT_EQ(layout.columnWidth, 91 + 48);  // ceil(13 × 7) plus two 24-point paddings
  EXPECT_EQ(layout.columnHeight, 3 * 44 + 2 * 4);
  EXPECT_EQ(layout.viewWidth, layout.columnWidth + 32);
  EXPECT_EQ(layout.viewHeight, layout.columnHeight + 32);
  // The first suggestion is the top chip (y grows upward).
  EXPECT_EQ(layout.chips[0], (NativeRect{16, 16 + 96, 139, 44}));
  EXPECT_EQ(layout.chips[2], (NativeRect{16, 16, 139, 44}));
}

TEST(ReplySuggestionLayout, OnlyRevealedChipsAreHit) {
  const auto layout = NativeReplySuggestionLayout::make({"hi", "there", "you"}, 400, 400, sevenEach);
  const NativePoint onTop{layout.chips[0].midX(), layout.chips[0].midY()};
  const NativePoint onSecond{layout.chips[1].midX(), layout.chips[1].midY()};
  const NativePoint between{layout.chips[0].midX(), layout.chips[0].y - 2};
  const NativePoint roundedCorner{layout.chips[0].x + 1, layout.chips[0].y + 1};
  const std::size_t all = std::numeric_limits<std::size_t>::max();
  EXPECT_TRUE(layout.containsChip(onTop, all));
  EXPECT_TRUE(layout.containsChip(onSecond, all));
  EXPECT_FALSE(layout.containsChip(between, all));
  EXPECT_FALSE(layout.containsChip(roundedCorner, all));
  EXPECT_TRUE(layout.containsChip(onTop, 1));
  EXPECT_FALSE(layout.containsChip(onSecond, 1));
  EXPECT_FALSE(layout.containsChip(onTop, 0));
}

}  // namespace

}  // namespace kw
