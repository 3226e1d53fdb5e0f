// Checks on in every build here, so that the abort is tested in release
// builds too.
#undef KW_SEQUENCE_CHECKS
#define KW_SEQUENCE_CHECKS 1

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "support/async/SequenceChecker.h"

namespace kw {
namespace {

bool currentOn(const SequenceChecker& checker) {
  bool current = true;
  std::thread([&] { current = checker.isCurrent(); }).join();
  return current;
}

TEST(SequenceCheckerTest, BindsToTheFirstThreadUntilDetached) {
  SequenceChecker checker;
  EXPECT_TRUE(checker.isCurrent());
  EXPECT_TRUE(checker.isCurrent());
  EXPECT_FALSE(currentOn(checker));

  // Handed over: the next thread to check owns it.
  checker.detach();
  EXPECT_TRUE(currentOn(checker));
  EXPECT_FALSE(checker.isCurrent());
}

TEST(SequenceCheckerTest, OneOfTwoThreadsRacingForAnUnboundCheckerWins) {
  for (int round = 0; round < 50; ++round) {
    SequenceChecker checker;
    std::atomic<int> winners{0};
    std::thread first([&] { winners += checker.isCurrent(); });
    std::thread second([&] { winners += checker.isCurrent(); });
    first.join();
    second.join();
    EXPECT_EQ(winners.load(), 1);
  }
}

TEST(SequenceCheckerDeathTest, ACheckOffItsThreadAbortsNamingTheCaller) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  SequenceChecker checker;
  KW_CHECK_SEQUENCE(checker);
  EXPECT_DEATH(std::thread([&] { KW_CHECK_SEQUENCE(checker); }).join(),
               "SequenceCheckerTest.cpp:[0-9]+: .* called off the sequence");
}

}  // namespace
}  // namespace kw
