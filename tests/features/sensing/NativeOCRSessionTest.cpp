#include "features/sensing/NativeOCRSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <deque>
#include <string>
#include <vector>

#include "support/async/CancellationError.h"
#include "support/async/ManualExecutor.h"
#include "support/async/Spawn.h"
#include "support/base/NativeError.h"

namespace {

using kw::JSONValue;
using namespace std::chrono_literals;

// A job whose perform() finishes with what the test scripted for it.
class FakeJob final : public NativeOCRJob {
 public:
  explicit FakeJob(Result::Outcome outcome) : outcome_(std::move(outcome)) {}
  void perform() override {
    ++performed;
    result()->finish(outcome_);
  }
  void cancel() override {
    cancelled = true;
    result()->finish(std::make_exception_ptr(kw::CancellationError()));
  }
  int performed = 0;
  bool cancelled = false;

 private:
  Result::Outcome outcome_;
};

using Result = NativeOCRJob::Result;

Result::Outcome text(const std::string& fullText) {
  return JSONValue::object({{"fullText", fullText}, {"confidence", 1.0}, {"blocks", JSONValue::Array{}}});
}

class NativeOCRSessionTest : public ::testing::Test {
 protected:
  NativeOCRSessionTest()
      : session_(
            main_,
            [this](const std::string& png) {
              images.push_back(png);
              auto job = std::make_shared<FakeJob>(next.empty() ? text("job text") : next.front());
              if (!next.empty()) next.pop_front();
              jobs.push_back(job);
              return job;
            },
            &workers_) {
    session_.onDiagnostic = [this](const JSONValue& record) { records.push_back(record); };
  }

  kw::TaskHandle<std::string> start(std::string png = "png", double timeout = 5, bool withFallback = true,
                                    std::optional<NativeImage> pixels = std::nullopt,
                                    std::vector<NativePixelRect> ownWindows = {}) {
    NativeOCRSession::Fallback fallback;
    if (withFallback) {
      fallback = [this]() -> kw::Task<std::string> {
        ++fallbacks;
        if (fallbackError) throw kw::NativeError("bundled_ocr_failed");
        co_return "fallback text";
      };
    }
    std::shared_ptr<const NativeImage> shared;
    if (pixels) shared = std::make_shared<const NativeImage>(std::move(*pixels));
    return kw::spawn(main_, session_.recognize(std::move(png), timeout, std::move(fallback), std::move(shared),
                                               std::move(ownWindows)));
  }

  // Runs the call with the jobs performed at once.
  std::string call(std::string png = "png", bool withFallback = true, std::optional<NativeImage> pixels = {},
                   std::vector<NativePixelRect> ownWindows = {}) {
    auto handle = start(std::move(png), 5, withFallback, std::move(pixels), std::move(ownWindows));
    main_.runUntilIdle();
    workers_.runUntilIdle();
    main_.runUntilIdle();
    EXPECT_TRUE(handle.isDone());
    return handle.get();
  }

  JSONValue record(const char* event, const char* engine, std::optional<std::string> reason) {
    JSONValue::Object fields{{"event", event}, {"route", "activity"}, {"module", "ocr"}, {"engine", engine}};
    if (reason) fields.emplace("reason", *reason);
    return JSONValue(std::move(fields));
  }

  kw::ManualExecutor main_;
  kw::ManualExecutor workers_{main_.virtualClock()};
  std::deque<Result::Outcome> next;
  std::vector<std::shared_ptr<FakeJob>> jobs;
  std::vector<std::string> images;
  std::vector<JSONValue> records;
  int fallbacks = 0;
  bool fallbackError = false;
  NativeOCRSession session_;
};

TEST_F(NativeOCRSessionTest, TheJobsTextIsReturnedUntrimmed) {
  next.push_back(text("\n  Hello\n"));
  EXPECT_EQ(call("one"), "\n  Hello\n");
  EXPECT_EQ(images, std::vector<std::string>{"one"});
  EXPECT_EQ(session_.lastProvider(), "linux-tesseract");
  EXPECT_EQ(session_.lastReason(), std::nullopt);
  EXPECT_EQ(records, std::vector<JSONValue>{record("ocr.recognized", "linux-tesseract", std::nullopt)});
}

TEST_F(NativeOCRSessionTest, ATimedOutJobKeepsLaterCallsOnTheFallbackUntilItReturnsThenRests) {
  auto first = start("one");
  main_.runUntilIdle();
  main_.advance(5s);  // the job has not run: time-out
  ASSERT_TRUE(first.isDone());
  EXPECT_EQ(first.get(), "fallback text");
  EXPECT_EQ(session_.lastReason(), "native_timeout");
  EXPECT_EQ(records.back(), record("ocr.recognized", "bundled-tesseract", "native_timeout"));

  // Still running: pending, whatever the time.
  main_.advance(70s);
  EXPECT_EQ(call("two"), "fallback text");
  EXPECT_EQ(session_.lastReason(), "native_pending");
  EXPECT_EQ(jobs.size(), 1u);  // the second call's workers run let the first job end
  // Returned now, but within 60 s of the time-out? No: 75 s have passed.
  EXPECT_EQ(call("three"), "job text");
  EXPECT_EQ(jobs.size(), 2u);
}

TEST_F(NativeOCRSessionTest, FailuresChooseTheirReasonAndTheRest) {
  const struct {
    const char* name;
    Result::Outcome outcome;
    const char* reason;
    bool rests;
  } cases[] = {
      {"error", std::make_exception_ptr(kw::NativeError("invalid_bundled_ocr_response")), "native_error", true},
      {"blank text", text(" \n\t"), "native_empty", false},
      {"no fullText", JSONValue::object({}), "native_empty", false},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.name);
    main_.advance(61s);  // out of any earlier rest
    const std::size_t before = jobs.size();
    next.push_back(item.outcome);
    EXPECT_EQ(call(std::string("a ") + item.name), "fallback text");
    EXPECT_EQ(session_.lastReason(), item.reason);
    EXPECT_EQ(session_.lastProvider(), "bundled-tesseract");
    next.push_back(text("again"));
    const std::string again = call(std::string("b ") + item.name);
    EXPECT_EQ(again, item.rests ? "fallback text" : "again");
    if (item.rests) {
      EXPECT_EQ(session_.lastReason(), "native_cooldown");
    }
    EXPECT_EQ(jobs.size(), before + (item.rests ? 1 : 2));
    next.clear();
  }
  // The rest ends after 60 seconds.
  main_.advance(60s);
  EXPECT_EQ(call("after the rest"), "job text");
}

TEST_F(NativeOCRSessionTest, WithoutAFallbackTheReasonBecomesTheUnavailableCode) {
  auto first = start("one", 0, false);  // a time-out of 0 still waits for the timer
  main_.runUntilIdle();
  EXPECT_FALSE(first.isDone());
  main_.advance(1ms);
  ASSERT_TRUE(first.isDone());
  try {
    first.get();
    ADD_FAILURE();
  } catch (const NativeOCRUnavailable& error) {
    EXPECT_EQ(error.code(), "system_ocr_timeout");
    EXPECT_STRNE(error.what(), "");
  }
  EXPECT_EQ(records.back(), record("ocr.failed", "linux-tesseract", "native_timeout"));
  auto second = start("two", 5, false);
  main_.runUntilIdle();
  EXPECT_THROW(second.get(), NativeOCRUnavailable);
  workers_.runUntilIdle();
  main_.runUntilIdle();
  try {
    call("three", false);
  } catch (const NativeOCRUnavailable& error) {
    EXPECT_EQ(error.code(), "system_ocr_cooldown");
  }
}

TEST_F(NativeOCRSessionTest, AFailingFallbackIsReportedAndItsErrorPassesUnchanged) {
  next.push_back(text(""));
  fallbackError = true;
  EXPECT_THROW(call("one"), kw::NativeError);
  EXPECT_EQ(records.back(), record("ocr.failed", "bundled-tesseract", "native_empty"));
  EXPECT_EQ(session_.lastProvider(), "none");
}

TEST_F(NativeOCRSessionTest, CancellingTheCallerCancelsTheJobWithoutRestOrReport) {
  auto handle = start("one");
  main_.runUntilIdle();
  handle.cancel();
  main_.runUntilIdle();
  ASSERT_TRUE(handle.isDone());
  EXPECT_THROW(handle.get(), kw::CancellationError);
  EXPECT_TRUE(jobs.at(0)->cancelled);
  EXPECT_TRUE(records.empty());
  workers_.runUntilIdle();  // perform() is skipped for the finished job
  EXPECT_EQ(jobs.at(0)->performed, 0);
  main_.runUntilIdle();
  EXPECT_EQ(call("two"), "job text");  // no rest
}

TEST_F(NativeOCRSessionTest, TheSameBytesGetTheLastTextWithoutAJob) {
  next.push_back(text(""));  // the fallback reads the first
  EXPECT_EQ(call("screen"), "fallback text");
  EXPECT_EQ(call("screen"), "fallback text");
  EXPECT_EQ(jobs.size(), 1u);
  EXPECT_EQ(fallbacks, 1);
  EXPECT_EQ(session_.lastProvider(), "bundled-tesseract");
  EXPECT_EQ(call("another screen"), "job text");
  EXPECT_EQ(jobs.size(), 2u);
}

// A still editor: lines of words, a blinking caret and a seconds clock.
class EditorScreen {
 public:
  static constexpr std::int64_t width = 1000, height = 750;

  NativeImage frame(int secondsOfDay, bool caretShown, bool wordChanged = false) const {
    NativeImage image{width, height, false, std::vector<std::uint8_t>(width * height * 4, 255)};
    for (int line = 0; line < 20; ++line) {
      for (int word = 0; word < 8; ++word) {
        const int seed = line * 8 + word + (wordChanged && line == 6 && word == 3 ? 1 : 0);
        drawWord(image, 40 + word * 110, 60 + line * 30, 4 + seed % 5, seed);
      }
    }
    if (caretShown) fill(image, 300, 240, 2, 18);
    // hh:mm:ss at the top right.
    const int parts[] = {secondsOfDay / 3600, secondsOfDay / 60 % 60, secondsOfDay % 60};
    std::int64_t x = 880;
    for (int part = 0; part < 3; ++part) {
      drawDigit(image, x, 20, parts[part] / 10);
      drawDigit(image, x + 12, 20, parts[part] % 10);
      if (part < 2) fill(image, x + 26, 25, 2, 2), fill(image, x + 26, 31, 2, 2);
      x += 32;
    }
    return image;
  }

  // A window of this program over the frame, painted over as the capture
  // paints it.
  static NativeImage covered(NativeImage image, const NativePixelRect& window) {
    for (std::int64_t row = window.y; row < window.y + window.height; ++row) {
      std::fill_n(&image.bytes[static_cast<std::size_t>((row * image.width + window.x) * 4)], window.width * 4, 0x80);
    }
    return image;
  }

 private:
  static void fill(NativeImage& image, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) {
    for (std::int64_t row = y; row < y + h; ++row) {
      for (std::int64_t column = x; column < x + w; ++column) {
        std::uint8_t* p = &image.bytes[static_cast<std::size_t>((row * image.width + column) * 4)];
        p[0] = p[1] = p[2] = 0;
      }
    }
  }
  // Letters as a few strokes that depend on the word's seed.
  static void drawWord(NativeImage& image, std::int64_t x, std::int64_t y, int letters, int seed) {
    for (int letter = 0; letter < letters; ++letter) {
      const int shape = (seed * 7 + letter * 13) % 4;
      const std::int64_t at = x + letter * 11;
      fill(image, at, y + (shape == 1 ? 0 : 5), 2, shape == 1 ? 14 : 9);
      fill(image, at + 2, y + 5 + (shape % 3) * 3, 6, 2);
      if (shape != 2) fill(image, at + 7, y + 5, 2, 9);
    }
  }
  // A 3 × 5 digit drawn in 3-pixel squares: 9 × 15 pixels.
  static void drawDigit(NativeImage& image, std::int64_t x, std::int64_t y, int digit) {
    static const std::array<const char*, 10> glyphs = {"111101101101111", "010110010010111", "111001111100111",
                                                       "111001111001111", "101101111001001", "111100111001111",
                                                       "111100111101111", "111001001001001", "111101111101111",
                                                       "111101111001111"};
    for (int row = 0; row < 5; ++row) {
      for (int column = 0; column < 3; ++column) {
        if (glyphs[static_cast<std::size_t>(digit)][row * 3 + column] == '1') {
          fill(image, x + column * 3, y + row * 3, 3, 3);
        }
      }
    }
  }
};

TEST_F(NativeOCRSessionTest, ACaretAndAClockDoNotReadTheScreenAgainButAChangedWordDoes) {
  const EditorScreen editor;
  const int start = 10 * 3600 + 34 * 60 + 56;
  // A sample every 30 seconds for 10 minutes.
  for (int sample = 0; sample <= 20; ++sample) {
    const NativeImage frame = editor.frame(start + sample * 30, sample % 2 == 0);
    const std::string png = "frame " + std::to_string(sample);  // the bytes differ every time
    EXPECT_EQ(call(png, true, frame), "job text");
  }
  EXPECT_EQ(jobs.size(), 1u);

  const NativeImage changed = editor.frame(start + 630, true, true);
  EXPECT_EQ(call("changed word", true, changed), "job text");
  EXPECT_EQ(jobs.size(), 2u);
}

// The program's own windows come and go over a still editor: the bubble,
// the settings window. The text under them was read and is still there; only
// what a window uncovers that was never read, or a change, is read again.
TEST_F(NativeOCRSessionTest, ThisProgramsOwnWindowsOverAStillScreenDoNotReadItAgain) {
  const EditorScreen editor;
  struct Step {
    const char* name;
    std::optional<NativePixelRect> window;
    bool wordChanged;  // the word at (370, 240)
    std::size_t jobs;  // after the step
  };
  const Step steps[] = {
      {"the editor alone is read", std::nullopt, false, 1},
      {"a bubble opens over its lines", NativePixelRect{600, 200, 300, 150}, false, 1},
      {"a large window opens instead", NativePixelRect{200, 100, 780, 600}, false, 1},
      {"it moves: the lines it leaves were read", NativePixelRect{500, 300, 300, 200}, false, 1},
      {"it closes", std::nullopt, false, 1},
      {"a word changes under a window: nothing shows it", NativePixelRect{300, 200, 400, 300}, true, 1},
      {"the window closes over the changed word", std::nullopt, true, 2},
      {"a window opens as a word beside it changes back", NativePixelRect{500, 400, 400, 300}, false, 3},
      {"it closes over lines that were never read", std::nullopt, false, 4},
  };
  int second = 9 * 3600;
  for (const Step& step : steps) {
    second += 30;
    NativeImage frame = editor.frame(second, second % 60 == 0, step.wordChanged);
    std::vector<NativePixelRect> windows;
    if (step.window) {
      frame = EditorScreen::covered(std::move(frame), *step.window);
      windows.push_back(*step.window);
    }
    EXPECT_EQ(call("frame at " + std::to_string(second), true, std::move(frame), windows), "job text") << step.name;
    EXPECT_EQ(jobs.size(), step.jobs) << step.name;
  }
}

TEST(NativeOCRSameText, ComparesSizesSpotsAndTheirShare) {
  auto blank = [](std::int64_t w, std::int64_t h) {
    return NativeImage{w, h, false, std::vector<std::uint8_t>(static_cast<std::size_t>(w * h * 4), 255)};
  };
  auto paint = [](NativeImage& image, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) {
    for (std::int64_t row = y; row < y + h; ++row) {
      for (std::int64_t column = x; column < x + w; ++column) {
        image.bytes[static_cast<std::size_t>((row * image.width + column) * 4)] = 0;
      }
    }
  };
  const NativeImage base = blank(400, 300);
  EXPECT_TRUE(nativeOCRSameText(base.view(), base.view()));
  EXPECT_FALSE(nativeOCRSameText(base.view(), blank(400, 301).view()));

  NativeImage caret = base;
  paint(caret, 100, 100, 2, 18);
  EXPECT_TRUE(nativeOCRSameText(base.view(), caret.view()));

  NativeImage word = base;
  paint(word, 100, 100, 48, 12);  // wider than a spot may be
  EXPECT_FALSE(nativeOCRSameText(base.view(), word.view()));

  NativeImage scattered = base;  // each small, too many together
  for (int i = 0; i < 20; ++i) paint(scattered, 10 + i * 18, 10, 2, 2);
  EXPECT_FALSE(nativeOCRSameText(base.view(), scattered.view()));

  // What the program's own windows cover in the new frame is not compared;
  // what they covered only in the recognized one is.
  NativeImage window = base;
  paint(window, 50, 50, 200, 100);
  EXPECT_TRUE(nativeOCRSameText(base.view(), window.view(), {{50, 50, 200, 100}}));
  EXPECT_TRUE(nativeOCRSameText(base.view(), window.view(), {{0, 0, 100, 300}, {90, 40, 170, 120}}));
  EXPECT_FALSE(nativeOCRSameText(base.view(), window.view(), {{50, 50, 100, 100}}));
  EXPECT_FALSE(nativeOCRSameText(window.view(), base.view()));

  // A frame kept blue first compares by colour, not by byte order.
  NativeImage swapped = base;
  swapped.blueFirst = true;
  EXPECT_TRUE(nativeOCRSameText(base.view(), swapped.view()));
}

}  // namespace
