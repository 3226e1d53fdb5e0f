#include "features/sensing/NativeHelperExchange.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "features/sensing/NativeOCRJob.h"
#include "features/sensing/NativeOCRSession.h"
#include "support/async/CancellationError.h"
#include "support/async/ManualExecutor.h"
#include "support/async/Spawn.h"
#include "support/async/ThreadPoolExecutor.h"
#include "support/base/NativeError.h"
#include "support/base/ProcessEntry.h"
#include "support/json/JSON.h"
#include "tests/guardian/ChildProcess.h"

namespace {

using kw::JSONValue;
using namespace std::chrono_literals;

// Like the program's entry: a gone helper's input gives EPIPE, not a signal.
const bool brokenPipeIgnored = [] {
  kw::ignoreBrokenPipeSignal();
  return true;
}();

class NativeHelperExchangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kw-exchange-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // A helper that is a shell script; it writes its pid to "pid" first.
  kw::NativeHelperCommand script(const std::string& body, std::map<std::string, std::string> environment = {}) {
    return {"/bin/sh", {"-c", "echo $$ > pid; " + body}, std::move(environment)};
  }

  kw::TaskHandle<JSONValue> start(kw::NativeHelperCommand command, JSONValue input = JSONValue::object({}),
                                  double timeout = 65) {
    return kw::spawn(executor_, NativeHelperExchange::call(std::move(command), kwtest::guardianPath(), folder_,
                                                          std::move(input), kw::SharedEngineProcess::Purpose::ocr,
                                                          timeout));
  }

  JSONValue run(kw::NativeHelperCommand command, JSONValue input = JSONValue::object({})) {
    auto handle = start(std::move(command), std::move(input));
    EXPECT_TRUE(executor_.runUntil([&] { return handle.isDone(); }));
    return handle.get();
  }

  // The message of the NativeError the exchange ends with.
  std::string failure(kw::NativeHelperCommand command, JSONValue input = JSONValue::object({})) {
    try {
      run(std::move(command), std::move(input));
    } catch (const kw::NativeError& error) {
      return error.message();
    }
    return "no native error";
  }

  // Waits (at most 5 s) for the helper to write "pid": it runs in a
  // process of its own, which nothing of ours is told about.
  bool helperStarted() {
    for (int i = 0; i < 500; ++i) {
      if (std::filesystem::exists(folder_ / "pid")) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  // Whether the helper that wrote "pid" has gone.
  bool helperGone() {
    std::ifstream file(folder_ / "pid");
    pid_t pid = 0;
    if (!(file >> pid) || pid <= 0) return false;
    return kwtest::waitUntilGone(pid, 5000);
  }

  std::filesystem::path folder_;
  kw::ManualExecutor executor_;
};

TEST_F(NativeHelperExchangeTest, SendsTheRequestAfterTheReadyLineAndReturnsTheAnswer) {
  const JSONValue input = JSONValue::object({{"image", "aGVsbG8="}});
  const JSONValue answer =
      run(script(R"(printf '{"ready":true}\n'; IFS= read -r line; printf '{"echo":%s,"word":"%s"}\n' "$line" "$WORD")",
                 {{"WORD", "added"}}),
          input);
  EXPECT_EQ(answer.dictionary().at("echo"), input);
  // The command's entries join the inherited environment.
  EXPECT_EQ(answer.dictionary().at("word"), JSONValue("added"));
  EXPECT_TRUE(helperGone());
}

TEST_F(NativeHelperExchangeTest, TakesAnAnswerWrittenWithTheReadyLineOnceTheRequestIsSent) {
  const JSONValue answer = run(script(R"(printf '{"ready":true}\n{"early":1}\n'; cat > /dev/null)"));
  EXPECT_EQ(answer, JSONValue::object({{"early", 1}}));
}

TEST_F(NativeHelperExchangeTest, HelpersThatBreakTheProtocolFailWithTheirOwnError) {
  const struct {
    const char* name;
    std::string body;
    std::string message;
  } cases[] = {
      {"answer without ready", R"(printf '{"blocks":[]}\n')", "bundled_ocr_not_ready"},
      {"ready false", R"(printf '{"ready":false}\n')", "bundled_ocr_not_ready"},
      {"ready as a string", R"(printf '{"ready":"true"}\n')", "bundled_ocr_not_ready"},
      {"crash after ready", R"(printf '{"ready":true}\n'; cat > /dev/null; kill -SEGV $$)", "helper_response_missing"},
      {"exit without a word", "exit 0", "helper_response_missing"},
      {"answer one byte over the buffer",
       R"(printf '{"ready":true}\n'; cat > /dev/null; head -c 4194305 /dev/zero | tr '\0' a; sleep 30)",
       "helper_response_too_large"},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.name);
    EXPECT_EQ(failure(script(item.body)), item.message);
    EXPECT_TRUE(helperGone());
  }
}

TEST_F(NativeHelperExchangeTest, AcceptsAnAnswerThatFillsTheBufferExactly) {
  // The quoted string and its line feed: 4,194,304 bytes.
  const JSONValue answer = run(
      script(R"(printf '{"ready":true}\n'; cat > /dev/null; printf '"'; head -c 4194301 /dev/zero | tr '\0' a; printf '"\n')"));
  ASSERT_NE(answer.string(), nullptr);
  EXPECT_EQ(answer.string()->size(), 4194301u);
}

TEST_F(NativeHelperExchangeTest, AMalformedAnswerFailsWithTheDecodingError) {
  EXPECT_THROW(run(script(R"(printf '{"ready":true}\n'; cat > /dev/null; printf 'not json\n')")), kw::JSONError);
}

TEST_F(NativeHelperExchangeTest, AHelperThatFillsItsErrorOutputStillAnswers) {
  // 1 MiB on standard error before the helper reads its request: a
  // pipe's buffer holds 64 KiB, so an undrained error output stalls it.
  const JSONValue answer = run(script(
      R"(printf '{"ready":true}\n'; head -c 1048576 /dev/zero >&2; cat > /dev/null; printf '{"blocks":[]}\n')"));
  EXPECT_EQ(answer, JSONValue::object({{"blocks", JSONValue::Array{}}}));
}

TEST_F(NativeHelperExchangeTest, ARequestOverTheLimitStartsNothing) {
  const JSONValue input = JSONValue::object({{"image", std::string(6'291'456, 'a')}});
  EXPECT_EQ(failure(script("touch started"), input), "helper_input_too_large");
  EXPECT_FALSE(std::filesystem::exists(folder_ / "pid"));
}

TEST_F(NativeHelperExchangeTest, ASilentHelperTimesOutAndIsEnded) {
  auto handle = start(script(R"(printf '{"ready":true}\n'; sleep 300)"), JSONValue::object({}), 65);
  executor_.runUntilIdle();
  ASSERT_TRUE(helperStarted());
  executor_.advance(64s);
  EXPECT_FALSE(handle.isDone());
  executor_.advance(1s);
  ASSERT_TRUE(executor_.runUntil([&] { return handle.isDone(); }));
  try {
    handle.get();
    ADD_FAILURE() << "no time-out";
  } catch (const kw::NativeError& error) {
    EXPECT_EQ(error.message(), "helper_timeout");
  }
  EXPECT_TRUE(helperGone());
}

TEST_F(NativeHelperExchangeTest, CancellingTheCallerEndsTheHelper) {
  auto handle = start(script(R"(printf '{"ready":true}\n'; sleep 300)"));
  executor_.runUntilIdle();
  ASSERT_TRUE(helperStarted());
  handle.cancel();
  ASSERT_TRUE(executor_.runUntil([&] { return handle.isDone(); }));
  EXPECT_THROW(handle.get(), kw::CancellationError);
  EXPECT_TRUE(helperGone());
}

// The recognition job: one exchange in perform(), its answer mapped.
class NativeTesseractJobTest : public NativeHelperExchangeTest {
 protected:
  std::shared_ptr<NativeTesseractJob> job(const std::string& body) {
    return std::make_shared<NativeTesseractJob>("png bytes", script(body), kwtest::guardianPath(), folder_);
  }
  static JSONValue outcome(NativeOCRJob& job) {
    auto stored = job.result()->storedOutcome();
    if (stored.index() == 1) std::rethrow_exception(std::get<1>(stored));
    return std::get<0>(stored);
  }
};

TEST_F(NativeTesseractJobTest, MapsTheHelpersLinesIntoTheAnswer) {
  // Two columns of wide lines: the text reads the left column first; the
  // blocks keep the helper's order.
  const char* lines = R"({"blocks":[)"
                      R"({"text":"L1","confidence":0.5,"points":[[0,0],[200,0],[200,20],[0,20]]},)"
                      R"({"text":"R1","confidence":0.7,"points":[[400,0],[600,0],[600,20],[400,20]]},)"
                      R"({"text":"L2","confidence":0.9,"points":[[0,30],[200,30],[200,50],[0,50]]},)"
                      R"({"text":"R2","confidence":0.9,"points":[[400,30],[600,30],[600,50],[400,50]]}]})";
  const JSONValue answer = NativeTesseractJob::answer(kw::parseJSON(lines));
  EXPECT_EQ(answer.dictionary().at("fullText"), JSONValue("L1\nL2\nR1\nR2"));
  EXPECT_DOUBLE_EQ(*answer.dictionary().at("confidence").number(), 0.75);
  const auto& second = answer.dictionary().at("blocks").values()[1].dictionary();
  EXPECT_EQ(second.at("text"), JSONValue("R1"));
  EXPECT_EQ(second.at("bbox"), JSONValue::object({{"x", 400.0}, {"y", 0.0}, {"width", 200.0}, {"height", 20.0}}));

  const JSONValue empty = NativeTesseractJob::answer(kw::parseJSON(R"({"blocks":[]})"));
  EXPECT_EQ(empty, JSONValue::object({{"fullText", ""}, {"confidence", 0.0}, {"blocks", JSONValue::Array{}}}));
  EXPECT_THROW(NativeTesseractJob::answer(kw::parseJSON(R"({"error":"invalid_image"})")), kw::NativeError);
}

TEST_F(NativeTesseractJobTest, PerformRunsOneExchangeWithTheImage) {
  auto recognition = job(
      R"(printf '{"ready":true}\n'; IFS= read -r line; case "$line" in '{"image":"cG5nIGJ5dGVz"}') )"
      R"(printf '{"blocks":[{"text":"seen","confidence":1,"points":[[0,0],[9,0],[9,9],[0,9]]}]}\n';; *) printf '{"error":"x"}\n';; esac)");
  recognition->perform();
  EXPECT_EQ(outcome(*recognition).dictionary().at("fullText"), JSONValue("seen"));
  EXPECT_TRUE(helperGone());
}

TEST_F(NativeTesseractJobTest, CancelEndsTheHelperAndThePerform) {
  auto recognition = job(R"(printf '{"ready":true}\n'; sleep 300)");
  std::atomic<bool> returned{false};
  std::thread worker([&] {
    recognition->perform();
    returned = true;
  });
  ASSERT_TRUE(helperStarted());
  recognition->cancel();
  worker.join();
  EXPECT_TRUE(returned);
  EXPECT_THROW(outcome(*recognition), kw::CancellationError);
  EXPECT_TRUE(helperGone());
}

TEST_F(NativeTesseractJobTest, TheSameScreenTwiceStartsTheHelperOnce) {
  // A helper that counts its starts.
  const std::string body =
      R"(echo start >> starts; printf '{"ready":true}\n'; cat > /dev/null; )"
      R"(printf '{"blocks":[{"text":"hello","confidence":1,"points":[[0,0],[9,0],[9,9],[0,9]]}]}\n')";
  kw::ThreadPoolExecutor workers(1);
  NativeOCRSession session(
      executor_,
      [&](const std::string& png) {
        return std::make_shared<NativeTesseractJob>(png, script(body), kwtest::guardianPath(), folder_);
      },
      &workers);
  for (int capture = 0; capture < 2; ++capture) {
    auto handle = kw::spawn(executor_, session.recognize(std::string("the same png"), 5, {}));
    ASSERT_TRUE(executor_.runUntil([&] { return handle.isDone(); }));
    EXPECT_EQ(handle.get(), "hello");
  }
  std::ifstream starts(folder_ / "starts");
  std::string line;
  int count = 0;
  while (std::getline(starts, line)) ++count;
  EXPECT_EQ(count, 1);
}

}  // namespace
