#include "features/sensing/NativeForegroundTimeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "backend/failure/BackendFailure.h"

namespace {

using kw::NativeForegroundFact;
using kw::NativeForegroundTimeline;
using kw::NativeIdleIntervals;
using kw::NativeWindowTitleRedactor;

constexpr std::int64_t kMinute = 60'000;

TEST(NativeWindowTitleRedactor, Rules) {
  struct Case {
    std::optional<std::string> title;
    std::optional<std::string> redacted;
  };
  const Case cases[] = {
      {"Report - /tmp/work/plan.pdf", "Report - plan.pdf"},
      {"~/reports/plan.pdf", "plan.pdf"},
      {"(~/a/b/c.txt)", "(c.txt)"},
      {"Open: C:\\Users\\me\\notes.txt", "Open: notes.txt"},
      {"file:///home/me/secret.odt - Viewer", "secret.odt - Viewer"},
      // The host survives and the OCR rule for queries never sees the token.
      {"Inbox https://mail.example.com/u/0?token=abc - Browser", "Inbox mail.example.com - Browser"},
      {"HTTPS://Example.org:8080/x", "Example.org"},
      {"Order 123456 shipped", "Order [REDACTED_NUMBER] shipped"},
      {"Order 12345 shipped", "Order 12345 shipped"},
      {"password: hunter2", "password: [REDACTED]"},
      {"  two\t\n  words  ", "two words"},
      {"    ", std::nullopt},
      {std::nullopt, std::nullopt},
      {std::string(70'000, 'a'), std::nullopt},
      // A relative path is left alone.
      {"reports/plan.pdf", "reports/plan.pdf"},
  };
  for (const Case& c : cases) EXPECT_EQ(NativeWindowTitleRedactor::redact(c.title), c.redacted) << c.title.value_or("<none>");
  EXPECT_EQ(NativeWindowTitleRedactor::redact(std::string(600, 'x'))->size(), 500u);
}

TEST(NativeWindowTitleRedactor, TruncationKeepsWholeCharacters) {
  const std::string emoji = "\xF0\x9F\x98\x80";           // two UTF-16 units
  const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9";  // one character, five units
  struct Case {
    std::string text;
    std::size_t maximum;
    std::string expected;
  };
  const Case cases[] = {
      {std::string(159, 'a') + emoji, 160, std::string(159, 'a')},
      {std::string(158, 'a') + emoji, 160, std::string(158, 'a') + emoji},
      {"ab" + family, 6, "ab"},
      {"ab" + family, 7, "ab" + family},
      {"e\xCC\x81x", 1, ""},  // e with a combining accent is one character of two units
      {"short", 160, "short"},
  };
  for (const Case& c : cases) EXPECT_EQ(NativeWindowTitleRedactor::truncated(c.text, c.maximum), c.expected) << c.maximum;
}

NativeForegroundFact::Identity app(const char* name, std::optional<std::string> title = std::nullopt) {
  return NativeForegroundFact::Application{name, std::string(name) + ".id", std::move(title)};
}

TEST(NativeForegroundTimeline, SpansCloseOnEveryChange) {
  NativeForegroundTimeline timeline;
  EXPECT_FALSE(timeline.observe(app("a"), 1000));
  EXPECT_FALSE(timeline.observe(app("a"), 2000));  // same identity: nothing
  EXPECT_EQ(timeline.current->since, 1000);

  // Another title of the same application is another identity.
  auto fact = timeline.observe(app("a", "t"), 3000);
  ASSERT_TRUE(fact);
  EXPECT_EQ(fact->startedAt(), 1000);
  EXPECT_EQ(fact->endedAt(), 3000);
  EXPECT_EQ(fact->occurredAt(), 3000);
  EXPECT_EQ(fact->identity(), app("a"));

  // Replaced at the moment it was first seen: no span of no length.
  EXPECT_FALSE(timeline.observe(app("b"), 3000));
  EXPECT_EQ(timeline.current->identity, app("b"));

  // No identity closes without opening; excluded is an identity of its own.
  fact = timeline.observe(std::nullopt, 4000);
  ASSERT_TRUE(fact);
  EXPECT_EQ(fact->identity(), app("b"));
  EXPECT_FALSE(timeline.current);
  EXPECT_FALSE(timeline.observe(NativeForegroundFact::Excluded{}, 5000));
  fact = timeline.observe(app("c"), 6000);
  ASSERT_TRUE(fact);
  EXPECT_EQ(fact->identity(), NativeForegroundFact::Identity(NativeForegroundFact::Excluded{}));

  // A span that fails validation fails the call and leaves no entry.
  NativeForegroundTimeline broken;
  broken.current = NativeForegroundTimeline::Entry{app(""), 1};
  EXPECT_THROW(broken.observe(app("d"), 2), kw::BackendFailure);
  EXPECT_FALSE(broken.current);
}

struct Piece {
  std::int64_t startedAt;
  std::int64_t endAt;
  friend bool operator==(const Piece&, const Piece&) = default;
};

TEST(NativeIdleIntervals, StretchesOfFiveMinutesOrMore) {
  const std::int64_t start = 1'000'000'000;
  // Readings every second of 0 to 299 seconds idle give nothing; the input
  // that ends a stretch of exactly five minutes gives one fact.
  NativeIdleIntervals idle{start, std::nullopt, std::nullopt};
  for (int s = 0; s < 300; ++s) EXPECT_FALSE(idle.observe(start + s * 1000, s, false)) << s;
  EXPECT_FALSE(idle.observe(start + 300'000, 300, false));
  const auto fact = idle.observe(start + 301'000, 0.5, false);
  ASSERT_TRUE(fact);
  EXPECT_EQ(fact->startedAt(), start);
  EXPECT_DOUBLE_EQ(fact->durationSec(), 300.5);
  EXPECT_EQ(idle.lastInput, start + 300'500);
  EXPECT_FALSE(idle.cursor);

  // A stretch one second short gives nothing.
  NativeIdleIntervals shorter{start, std::nullopt, std::nullopt};
  shorter.observe(start, 0, false);
  EXPECT_FALSE(shorter.observe(start + 300'000, 1, false));
}

TEST(NativeIdleIntervals, FortyMinutesSplitAtRotationsInThreePieces) {
  const std::int64_t L = 2'000'000'000;
  NativeIdleIntervals idle{L - 1000, std::nullopt, std::nullopt};
  idle.observe(L, 0, false);
  std::vector<Piece> pieces;
  auto take = [&](std::int64_t now, double seconds, bool split) {
    if (auto fact = idle.observe(now, seconds, split)) {
      pieces.push_back({fact->startedAt(), fact->startedAt() + std::llround(fact->durationSec() * 1000)});
    }
  };
  for (std::int64_t m = 1; m < 40; ++m) take(L + m * kMinute, m * 60.0, m == 15 || m == 30);
  take(L + 40 * kMinute + 1000, 1, false);
  const std::vector<Piece> expected{{L, L + 15 * kMinute}, {L + 15 * kMinute, L + 30 * kMinute},
                                    {L + 30 * kMinute, L + 40 * kMinute}};
  EXPECT_EQ(pieces, expected);
}

TEST(NativeIdleIntervals, ReadingsThatCountForNothing) {
  const std::int64_t start = 1'000'000;
  struct Case {
    const char* why;
    std::optional<std::int64_t> enabledAt;
    std::int64_t now;
    double seconds;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {"off", std::nullopt, start, 1},       {"negative", start, start + 10, -1},
      {"not a number", start, start + 10, nan}, {"infinite", start, start + 10, inf},
      {"before enabling", start, start - 1, 1},
  };
  for (const Case& c : cases) {
    NativeIdleIntervals idle{c.enabledAt, std::nullopt, std::nullopt};
    const NativeIdleIntervals before = idle;
    EXPECT_FALSE(idle.observe(c.now, c.seconds, true)) << c.why;
    EXPECT_EQ(idle, before) << c.why;
  }

  // Jitter of up to 100 ms is no input; more is.
  NativeIdleIntervals jitter{start, start + 10'000, std::nullopt};
  jitter.observe(start + 20'000, 9.9, false);
  EXPECT_EQ(jitter.lastInput, start + 10'000);
  jitter.observe(start + 20'000, 9.899, false);
  EXPECT_EQ(jitter.lastInput, start + 10'101);

  // An idle time longer than the clock is clamped, and input before the
  // start of sampling counts as the start.
  NativeIdleIntervals clamped{start, std::nullopt, std::nullopt};
  clamped.observe(start + 5, 1e12, false);
  EXPECT_EQ(clamped.lastInput, start);
  const auto fact = clamped.observe(start + 400'000, 1e12, true);
  ASSERT_TRUE(fact);
  EXPECT_EQ(fact->startedAt(), start);
}

}  // namespace
