#include "features/sensing/NativeCaptureBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "backend/failure/BackendFailure.h"
#include "backend/session/NativeForegroundFact.h"
#include "backend/session/NativeIdleFact.h"
#include "backend/session/RedactedScreenFact.h"
#include "support/base/NativeError.h"
#include "support/base/UUID.h"

namespace {

using kw::NativeCaptureBuffer;
using kw::NativeCaptureFact;

constexpr std::int64_t kT0 = 1'700'000'000'000;

NativeCaptureFact screen(std::int64_t at, std::size_t textBytes = 10) {
  return kw::RedactedScreenFact::make(kw::makeUUID(), at, std::string(textBytes, 'a'), 0.5, "0123456789abcdef", 1);
}

// The request size of a batch of these facts, as the buffer measures it.
std::size_t measure(const NativeCaptureBuffer& buffer, std::vector<NativeCaptureFact> facts, std::int64_t endAt) {
  const std::int64_t startAt = facts.front().occurredAt();
  return kw::ScreenCaptureBatch::make(buffer.operationId(), buffer.sourceId(), startAt, endAt, std::move(facts))
      .requestByteCount(buffer.generation());
}

std::string codeOf(auto&& call) {
  try {
    call();
  } catch (const kw::NativeError& e) {
    return e.message();
  } catch (const kw::BackendFailure& e) {
    return e.code();
  }
  return "none";
}

TEST(NativeCaptureBuffer, PolicyIsChecked) {
  EXPECT_EQ(codeOf([] { NativeCaptureBuffer("", 900'000); }), "invalid_capture_policy");
  EXPECT_EQ(codeOf([] { NativeCaptureBuffer("g", 600'000); }), "invalid_capture_policy");
  NativeCaptureBuffer buffer("g", 1'800'000);
  EXPECT_EQ(codeOf([&] { buffer.setRotation(20); }), "invalid_capture_policy");
  EXPECT_EQ(buffer.rotationMilliseconds(), 1'800'000);
  buffer.setRotation(15);
  EXPECT_EQ(buffer.rotationMilliseconds(), 900'000);
  EXPECT_TRUE(kw::isUUIDText(buffer.operationId()));
  EXPECT_NE(buffer.operationId(), buffer.sourceId());
}

TEST(NativeCaptureBuffer, SealsAtTheHundredthFactAndAtTheRotation) {
  NativeCaptureBuffer buffer("g", 900'000);
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(buffer.append(screen(kT0 + i), kT0 + i));
  EXPECT_TRUE(buffer.pending().empty());
  const std::string firstOperation = buffer.operationId();
  ASSERT_TRUE(buffer.append(screen(kT0 + 100), kT0 + 100));
  ASSERT_EQ(buffer.pending().size(), 1u);
  EXPECT_EQ(buffer.pending()[0].operationId, firstOperation);
  EXPECT_EQ(buffer.pending()[0].batch->facts().size(), 100u);
  EXPECT_EQ(buffer.open().size(), 1u);
  EXPECT_NE(buffer.operationId(), firstOperation);
  EXPECT_EQ(buffer.factCount(), 101u);

  struct Case {
    std::int64_t after;
    bool seals;
  };
  for (const Case c : {Case{899'999, false}, Case{900'000, true}}) {
    NativeCaptureBuffer rotating("g", 900'000);
    ASSERT_TRUE(rotating.append(screen(kT0), kT0));
    ASSERT_TRUE(rotating.append(screen(kT0 + c.after), kT0 + c.after));
    EXPECT_EQ(rotating.pending().size(), c.seals ? 1u : 0u) << c.after;
    EXPECT_EQ(rotating.open().size(), c.seals ? 1u : 2u) << c.after;
  }
}

TEST(NativeCaptureBuffer, TwoWaitingBatchesFillTheBuffer) {
  NativeCaptureBuffer buffer("g", 900'000);
  buffer.seal(kT0);  // nothing open: nothing happens
  EXPECT_TRUE(buffer.pending().empty());
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(buffer.append(screen(kT0 + i), kT0 + i));
    buffer.seal(kT0 + i);
  }
  EXPECT_FALSE(buffer.append(screen(kT0 + 5), kT0 + 5));
  EXPECT_TRUE(buffer.open().empty());
  buffer.seal(kT0 + 6);  // still nothing open
  // With one waiting batch settled, facts are taken again; a third seal is refused.
  buffer.confirm("not-an-entry");
  EXPECT_EQ(buffer.pending().size(), 2u);
  const std::string second = buffer.pending()[1].operationId;
  buffer.confirm(buffer.pending()[0].operationId);
  ASSERT_EQ(buffer.pending().size(), 1u);
  EXPECT_EQ(buffer.pending()[0].operationId, second);
  // The 101st fact seals the second waiting batch and stays open: a seal
  // now has no room.
  for (int i = 0; i < 101; ++i) ASSERT_TRUE(buffer.append(screen(kT0 + 10 + i), kT0 + 10 + i));
  ASSERT_EQ(buffer.pending().size(), 2u);
  EXPECT_EQ(codeOf([&] { buffer.seal(kT0 + 200); }), "capture_buffer_full");
  EXPECT_EQ(buffer.open().size(), 1u);
  EXPECT_EQ(buffer.pending().size(), 2u);
}

TEST(NativeCaptureBuffer, ExpiryDropsContentAtFiveMinutes) {
  struct Case {
    std::int64_t after;
    bool kept;
  };
  for (const Case c : {Case{299'999, true}, Case{300'000, false}}) {
    NativeCaptureBuffer buffer("g", 900'000);
    ASSERT_TRUE(buffer.append(screen(kT0), kT0));
    buffer.seal(kT0);
    const std::size_t bytes = buffer.contentByteCount();
    ASSERT_GT(bytes, 0u);
    buffer.expire(kT0 + c.after);
    ASSERT_EQ(buffer.pending().size(), 1u);
    EXPECT_EQ(buffer.pending()[0].batch.has_value(), c.kept) << c.after;
    EXPECT_EQ(buffer.factCount(), c.kept ? 1u : 0u);
    EXPECT_EQ(buffer.contentByteCount(), c.kept ? bytes : 0u);
  }
}

// The text length of a new fact at `at` that makes the batch of the open
// facts and it measure exactly `target` bytes.
std::size_t textForCandidateOf(NativeCaptureBuffer& buffer, std::size_t target, std::int64_t at) {
  // Past 500 bytes the fact's summary is full, so size grows with the text one for one.
  const std::size_t probeText = 1000;
  std::vector<NativeCaptureFact> candidate = buffer.open();
  candidate.push_back(screen(at, probeText));
  const std::size_t base = measure(buffer, candidate, at);
  return probeText + (target - base);
}

TEST(NativeCaptureBuffer, BatchSizeLimits) {
  // A batch of open facts plus the new one is kept together up to 524,256
  // bytes; one byte more seals the open facts and starts anew.
  struct Case {
    std::size_t candidateBytes;
    bool together;
  };
  for (const Case c : {Case{524'256, true}, Case{524'257, false}, Case{524'288, false}, Case{524'289, false}}) {
    NativeCaptureBuffer buffer("g", 900'000);
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(buffer.append(screen(kT0 + i, 60'000), kT0 + i));
    const std::int64_t at = kT0 + 10;
    const std::size_t text = textForCandidateOf(buffer, c.candidateBytes, at);
    ASSERT_LE(text, 65'536u);
    ASSERT_TRUE(buffer.append(screen(at, text), at)) << c.candidateBytes;
    EXPECT_EQ(buffer.open().size(), c.together ? 9u : 1u) << c.candidateBytes;
    EXPECT_EQ(buffer.pending().size(), c.together ? 0u : 1u) << c.candidateBytes;
  }
}

// The request size of these facts as one batch of `buffer`'s open ids over
// their own times (and `now`), encoded in full; the cap's failure is a size
// past the cap.
std::size_t encodedSize(const NativeCaptureBuffer& buffer, std::vector<NativeCaptureFact> facts, std::int64_t now) {
  std::int64_t startAt = facts.front().occurredAt();
  std::int64_t endAt = now;
  for (const NativeCaptureFact& fact : facts) {
    startAt = std::min(startAt, fact.occurredAt());
    endAt = std::max(endAt, fact.occurredAt());
  }
  try {
    return kw::ScreenCaptureBatch::make(buffer.operationId(), buffer.sourceId(), startAt, endAt, std::move(facts))
        .requestByteCount(buffer.generation());
  } catch (const kw::BackendFailure& failure) {
    if (failure.code() != "capture_batch_too_large") throw;
    return kw::ScreenCaptureBatch::bodyCap + 1;
  }
}

// Text a JSON writer must work at: escapes, control characters, slashes,
// two-, three- and four-byte UTF-8, a joined emoji and a combining mark.
std::string awkwardText(std::mt19937& random, std::size_t bytes) {
  static const std::vector<std::string> pieces{"plain words ",
                                               "\"quoted\" ",
                                               "back\\slash ",
                                               "line\n",
                                               "\ttab ",
                                               "\x01\x1f ",
                                               "a/b/c ",
                                               "caf\u00e9 ",
                                               "\u6f22\u5b57\u304b\u306a ",
                                               "\U0001F469\u200D\U0001F469\u200D\U0001F467 ",
                                               "e\u0301 ",
                                               "\u2028 ",
                                               "<&> "};
  std::string text;
  while (text.size() < bytes) text += pieces[random() % pieces.size()];
  return text;
}

NativeCaptureFact randomFact(std::mt19937& random, std::int64_t at, std::size_t textBytes) {
  switch (random() % 6) {
    case 0:
      return kw::NativeIdleFact::make(kw::makeUUID(), at, at - 60'000, at);
    case 1:
      return kw::NativeForegroundFact::make(
          kw::makeUUID(), at, at - 5'000, at,
          kw::NativeForegroundFact::Application{"Editor \"\u00e9\"", "org.example.\u7de8\u96c6",
                                                awkwardText(random, 1 + random() % 300)});
    default: {
      const std::optional<double> confidence =
          random() % 2 ? std::optional<double>(0.25 * (random() % 5)) : std::nullopt;
      return kw::RedactedScreenFact::make(kw::makeUUID(), at, awkwardText(random, textBytes), confidence,
                                          "0123456789abcdef", static_cast<std::int64_t>(random() % 1000));
    }
  }
}

// A screen fact whose text opens with three short lines: text added after
// them grows its encoding byte for byte, its summary stays.
NativeCaptureFact paddedScreen(const std::string& id, std::int64_t at, const std::string& text) {
  return kw::RedactedScreenFact::make(id, at, "a\nb\nc\n" + text, std::nullopt, "0123456789abcdef", 3);
}

// The buffer measures batches from the sizes it keeps as facts come in; over
// many random facts every size it reports and every choice it makes at the
// limits agree with the batches encoded in full. Half of the facts that
// could join the open batch are sized to bring it within two bytes of the
// limit, either side.
TEST(NativeCaptureBuffer, KeptSizesMatchTheBatchesEncodedInFull) {
  constexpr std::size_t kLimit = kw::ScreenCaptureBatch::bodyCap - NativeCaptureBuffer::batchHeadroom;
  std::mt19937 random(20261215);
  NativeCaptureBuffer buffer("gen_7", 1'800'000);
  std::int64_t now = kT0;
  int sealedOnSize = 0, appended = 0, atTheLimit = 0;
  std::set<std::string> measured;
  for (int step = 0; step < 1000; ++step) {
    now += 1 + static_cast<std::int64_t>(random() % 4000);
    // Now and then a fact seen a little before the latest one.
    const std::int64_t at = random() % 8 ? now : now - static_cast<std::int64_t>(random() % 3000);
    const std::vector<NativeCaptureFact> openBefore = buffer.open();
    const std::size_t pendingBefore = buffer.pending().size();
    const std::size_t contentBefore = buffer.contentByteCount();
    const bool roomy = !openBefore.empty() && openBefore.size() < NativeCaptureBuffer::mostFacts &&
                       now - openBefore.front().occurredAt() < buffer.rotationMilliseconds() && pendingBefore < 2;

    // Mostly small facts, some large enough to reach the limits within a
    // few appends.
    NativeCaptureFact fact = randomFact(random, at, random() % 2 ? random() % 6000 : 20'000 + random() % 45'000);
    if (roomy && random() % 2 == 0) {
      const std::string id = kw::makeUUID();
      const std::string head = awkwardText(random, 100);
      std::vector<NativeCaptureFact> probe = openBefore;
      probe.push_back(paddedScreen(id, at, head));
      const std::size_t base = encodedSize(buffer, probe, now);
      const std::size_t target = kLimit - 2 + random() % 5;
      if (base <= target && target - base < 60'000) fact = paddedScreen(id, at, head + std::string(target - base, 'a'));
    }
    std::vector<NativeCaptureFact> together = openBefore;
    together.push_back(fact);
    const std::size_t togetherBytes = roomy ? encodedSize(buffer, together, now) : 0;
    const std::string sourceId = fact.sourceId();

    const bool taken = buffer.append(fact, now);
    if (taken) {
      ++appended;
      ASSERT_EQ(buffer.open().back().sourceId(), sourceId);
    }
    if (roomy && contentBefore < NativeCaptureBuffer::mostContentBytes) {
      // Kept together exactly when the batch of both fits under the cap
      // less the headroom.
      const bool fits = togetherBytes <= kLimit;
      EXPECT_EQ(buffer.pending().size() == pendingBefore, fits) << step << ": " << togetherBytes;
      if (!fits) ++sealedOnSize;
      if (togetherBytes + 2 >= kLimit && togetherBytes <= kLimit + 2) ++atTheLimit;
    }

    std::size_t waiting = 0;
    for (const NativeCaptureBuffer::Pending& entry : buffer.pending()) {
      if (!entry.batch) continue;
      if (measured.insert(entry.operationId).second) {
        ASSERT_EQ(entry.requestBytes, entry.batch->requestByteCount(buffer.generation())) << step;
        ASSERT_LE(entry.requestBytes, kLimit);
      }
      waiting += entry.requestBytes;
    }
    const std::size_t open =
        buffer.open().empty() ? 0 : encodedSize(buffer, buffer.open(), buffer.open().back().occurredAt());
    ASSERT_EQ(buffer.contentByteCount(), waiting + open) << step;
    ASSERT_LE(open, kLimit) << step;
    if (!taken && pendingBefore < 2 && contentBefore < NativeCaptureBuffer::mostContentBytes) {
      // Refused for the whole buffer's size: the waiting batches and the
      // open one with this fact pass 1 MiB.
      std::vector<NativeCaptureFact> candidate = buffer.open();
      candidate.push_back(fact);
      EXPECT_GT(waiting + encodedSize(buffer, candidate, now), NativeCaptureBuffer::mostContentBytes) << step;
    }

    // Receipts come now and then, so the buffer keeps taking facts.
    if (buffer.pending().size() == 2 ? random() % 2 == 0 : !buffer.pending().empty() && random() % 8 == 0) {
      buffer.confirm(buffer.pending().front().operationId);
    }
  }
  // The walk reached the limits it checks.
  EXPECT_GT(sealedOnSize, 10);
  EXPECT_GT(atTheLimit, 10);
  EXPECT_GT(appended, 500);
}

// A fact whose id an open fact already has breaks the batch rules and is
// refused with them; nothing changes.
TEST(NativeCaptureBuffer, AnIdTheOpenBatchHoldsIsRefused) {
  NativeCaptureBuffer buffer("g", 900'000);
  ASSERT_TRUE(buffer.append(screen(kT0), kT0));
  const NativeCaptureFact again = buffer.open().front();
  const std::size_t bytes = buffer.contentByteCount();
  EXPECT_EQ(codeOf([&] { buffer.append(again, kT0 + 1); }), "invalid_capture_batch");
  EXPECT_EQ(buffer.open().size(), 1u);
  EXPECT_EQ(buffer.contentByteCount(), bytes);
  // Once that batch is sealed the id may come again in the next one.
  buffer.seal(kT0 + 2);
  EXPECT_TRUE(buffer.append(again, kT0 + 3));
}

}  // namespace
