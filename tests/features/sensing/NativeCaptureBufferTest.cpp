#include "features/sensing/NativeCaptureBuffer.h"

#include <gtest/gtest.h>

#include <string>

#include "backend/failure/BackendFailure.h"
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

}  // namespace
