// The capture's costs on one core, each against its goal:
//   Frame          one 1920 × 1080 capture (grab, mask, crop, scale, hashes,
//                  PNG) under 20 ms of this process's CPU;
//   Recognition    one exchange with the text recognition helper of a
//                  1000 × 750 crop of dense text, under 0.8 s of CPU for the
//                  default languages (the helper's and the guardian's CPU
//                  included: the reported time is CPU, not wall time);
//   Redaction      of 64 KiB of recognized text under 5 ms;
//   Step           one sampling step's main-thread work (the redaction of a
//                  2,000-unit text, the change test with its full edit
//                  distance, an append into a buffer holding nearly 1 MiB)
//                  under 8 ms, half a 60 Hz frame. Its parts are measured
//                  alone as well; worst_ms is the slowest single step.
// Runs on a display of its own; needs Xvfb, openbox, xdotool and the
// Tesseract models.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QBuffer>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "backend/session/RedactedScreenFact.h"
#include "features/sensing/NativeCaptureBuffer.h"
#include "features/sensing/NativeCaptureSkipped.h"
#include "features/sensing/NativeOCRJob.h"
#include "features/sensing/NativeOcrRedactor.h"
#include "features/sensing/NativeScreenSampling.h"
#include "features/sensing/NativeSystemCapture.h"
#include "platform/linux/X11ScreenCapture.h"
#include "platform/linux/X11WindowSource.h"
#include "support/base/UUID.h"
#include "support/documents/ClientData.h"
#include "tests/tools/petview/ProgramRun.h"
#include "tests/ui/pet/XServer.h"

namespace {

using kwtest::ProgramRun;

// Words of ordinary prose, drawn in a fixed order so every run reads the
// same page.
const char* const kWords[] = {
    "the",     "quick",   "brown",    "fox",      "jumps",    "over",     "lazy",    "dog",      "while",
    "meeting", "notes",   "project",  "schedule", "review",   "changes",  "before",  "release",  "window",
    "report",  "budget",  "numbers",  "should",   "include",  "every",    "team",    "member",   "and",
    "their",   "open",    "issues",   "from",     "last",     "week",     "please",  "check",    "the",
    "draft",   "summary", "attached", "below",    "thanks",   "again",    "for",     "quick",    "answers",
    "market",  "growth",  "remains",  "steady",   "across",   "regions",  "with",    "higher",   "demand",
    "customer", "support", "tickets", "closed",   "today",    "morning",  "update",  "version",  "settings"};

std::string prose(std::size_t characters, std::uint32_t seed = 12345) {
  std::string text;
  std::uint32_t state = seed;
  while (text.size() < characters) {
    state = state * 1664525u + 1013904223u;
    text += kWords[(state >> 8) % std::size(kWords)];
    text += (state >> 4) % 11 == 0 ? ". " : " ";
  }
  return text;
}

QGuiApplication& application() {
  static int argc = 1;
  static char name[] = "bench_sensing";
  static char* argv[] = {name, nullptr};
  static std::unique_ptr<QGuiApplication> app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QGuiApplication>(argc, argv);
  }();
  return *app;
}

// A 1000 × 750 crop of a text editor: dark 13-pixel DejaVu Sans (a 10-point
// interface font on a 96 dpi screen) on white, every line full.
std::string textCropPNG() {
  application();
  QImage image(1000, 750, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  QFont font("DejaVu Sans");
  font.setPixelSize(13);
  painter.setFont(font);
  painter.setPen(QColor(0x20, 0x20, 0x20));
  const std::string words = prose(20000);
  std::size_t at = 0;
  const QFontMetrics metrics(font);
  for (int baseline = 20; baseline < 740; baseline += 18) {
    std::string line;
    while (at < words.size()) {
      const std::size_t end = words.find(' ', at);
      const std::string word = words.substr(at, end - at + 1);
      if (metrics.horizontalAdvance(QString::fromStdString(line + word)) > 980) break;
      line += word;
      at = end + 1;
    }
    painter.drawText(10, baseline, QString::fromStdString(line));
  }
  painter.end();
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return buffer.data().toStdString();
}

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

// CPU used by this process and by every child it has reaped.
double cpuSeconds() {
  rusage self{}, children{};
  getrusage(RUSAGE_SELF, &self);
  getrusage(RUSAGE_CHILDREN, &children);
  return seconds(self.ru_utime) + seconds(self.ru_stime) + seconds(children.ru_utime) + seconds(children.ru_stime);
}

// The guardian of an exchange is reaped in the background once it exits;
// its CPU (and the helper's, which it reaps) counts only after that.
void awaitNoChildren() {
  for (;;) {
    siginfo_t info{};
    if (waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) < 0 && errno == ECHILD) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void BM_Frame(benchmark::State& state) {
  kwtest::XServer server("1920x1080x24");
  const std::vector<std::string> environment{"DISPLAY=" + server.display()};
  const auto window = [&](const std::string& instance, const std::string& wmClass, const std::string& colour,
                          const std::string& text, int x, int y, int width, int height) {
    auto run = std::make_unique<ProgramRun>(
        std::vector<std::string>{KW_CAPTURE_TEST_WINDOW, instance, wmClass, instance, colour, text,
                                 std::to_string(x), std::to_string(y), std::to_string(width),
                                 std::to_string(height)},
        environment);
    const auto line = run->line(20000);
    if (!line || line->rfind("ready ", 0) != 0) throw std::runtime_error("test window did not appear");
    return std::make_pair(std::move(run), line->substr(6));
  };
  const auto xdotool = [&](std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "xdotool");
    ProgramRun(arguments, environment).wait(20000);
  };
  // An editor in front with a password manager beside it, under the
  // pointer: the frame is cropped, and one window is painted over.
  auto editor = window("editor", "Editor", "f4f4ec", "The quick brown fox jumps over the lazy dog", 300, 150, 600,
                       700);
  auto secret = window("keepassxc", "KeePassXC", "d01020", "ZEBRA7391", 850, 400, 400, 300);
  xdotool({"windowactivate", "--sync", editor.second});
  xdotool({"mousemove", "960", "540"});

  kw::platform::X11WindowSource windows(server.display());
  kw::platform::X11ScreenCapture screen(server.display());
  const NativeCapturePrivacy privacy({}, kw::ClientData::capturePrivacy());
  std::size_t bytes = 0;
  for (auto _ : state) {
    try {
      const kw::JSONValue frame = NativeSystemCapture::capture(screen, windows, privacy, ::getpid()).description;
      bytes = frame.text("imageBase64", "").size();
    } catch (const NativeCaptureSkipped& skipped) {
      state.SkipWithError(("skipped: " + skipped.code()).c_str());
      break;
    }
  }
  state.counters["base64_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Frame)->Unit(benchmark::kMillisecond)->Iterations(100);

// The reported time is the CPU of the whole exchange: this process, the
// guardian and the helper, from its start to its answer.
void BM_Recognition(benchmark::State& state, std::vector<std::string> languages) {
  static const std::string png = textCropPNG();
  std::vector<std::string> arguments{KW_TESSDATA_DIR};
  arguments.insert(arguments.end(), languages.begin(), languages.end());
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kw-bench-sensing";
  std::filesystem::create_directories(folder);
  awaitNoChildren();
  std::size_t characters = 0;
  double wall = 0;
  for (auto _ : state) {
    const double before = cpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    NativeTesseractJob job(png, kw::NativeHelperCommand{KW_OCR_HELPER, arguments, {{"OMP_THREAD_LIMIT", "1"}}},
                           KW_GUARDIAN, folder);
    job.perform();
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    awaitNoChildren();
    state.SetIterationTime(cpuSeconds() - before);
    auto outcome = job.result()->storedOutcome();
    if (outcome.index() != 0) {
      state.SkipWithError("the recognition failed");
      break;
    }
    characters = std::get<0>(outcome).text("fullText", "").size();
  }
  state.counters["characters"] = static_cast<double>(characters);
  state.counters["wall_s"] = benchmark::Counter(wall, benchmark::Counter::kAvgIterations);
}
BENCHMARK_CAPTURE(BM_Recognition, eng, std::vector<std::string>{"eng"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_Recognition, eng_chi_sim, std::vector<std::string>{"eng", "chi_sim"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(BM_Recognition, eng_jpn, std::vector<std::string>{"eng", "jpn"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(BM_Recognition, all_four, std::vector<std::string>{"eng", "chi_sim", "chi_tra", "jpn"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// 64 KiB of recognized prose with the secrets a screen holds now and then.
void BM_Redaction(benchmark::State& state) {
  std::string text;
  const std::string words = prose(70000);
  for (std::size_t at = 0; text.size() < 65536; at += 400) {
    text += words.substr(at, 400);
    text += "\npassword: hunter2 mail john.doe@example.com code 123456 is your verification code "
            "see https://example.com/p?token=abc&x=1 card 4111 1111 1111 1111\n";
  }
  text.resize(65536);
  for (auto _ : state) benchmark::DoNotOptimize(NativeOcrRedactor::redact(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Redaction)->Unit(benchmark::kMillisecond);

// One sampling step on a screen whose text changed throughout: the
// recognized text is 2,000 units in lines of about 80, with a few secrets;
// the previous text is as long, so the change test's distance runs in full;
// the buffer holds one sealed batch and an open one, nearly 1 MiB in all,
// and still takes the new fact.
struct StepScene {
  static constexpr std::int64_t start = 1'700'000'000'000;
  static constexpr double minimumDelta = 0.1;

  static std::string screenText(std::uint32_t seed) {
    const std::string words = prose(2200, seed);
    std::string text;
    for (std::size_t at = 0; text.size() < 2000; at += 80) {
      text += words.substr(at, 79);
      text += '\n';
      if (at % 800 == 0) text += "mail john.doe@example.com password: hunter2\n";
    }
    text.resize(2000);
    return text;
  }

  StepScene() : raw(screenText(777)), previous(NativeOcrRedactor::redact(screenText(12345))), buffer("g", 1'800'000) {
    // Facts of larger screens before it: 4,800 bytes each, one second apart.
    std::int64_t at = start;
    const std::string text = prose(4800, 99);
    while (buffer.contentByteCount() + 16'384 < NativeCaptureBuffer::mostContentBytes) {
      if (!buffer.append(kw::RedactedScreenFact::make(kw::makeUUID(), at, text, std::nullopt, "0123456789abcdef", 40),
                         at)) {
        throw std::runtime_error("the buffer refused a fact while filling");
      }
      at += 1000;
    }
    now = at;
    if (buffer.pending().size() != 1) throw std::runtime_error("the buffer should hold one sealed batch");
  }

  using NativeCaptureBuffer = kw::NativeCaptureBuffer;
  std::string raw;
  std::optional<std::string> previous;
  NativeCaptureBuffer buffer;
  std::int64_t now = 0;
  std::optional<std::string> previousHash = std::string("00000000ffffffff");
  std::optional<std::string> nextHash = std::string("00000000fffffff0");
};

const StepScene& stepScene() {
  static const StepScene scene;
  return scene;
}

// Runs `body` once per iteration on a fresh copy of the scene's buffer,
// timing only the body, and reports the slowest iteration.
template <typename Body>
void timeSteps(benchmark::State& state, Body body) {
  const StepScene& scene = stepScene();
  double worst = 0;
  for (auto _ : state) {
    kw::NativeCaptureBuffer buffer = scene.buffer;
    const auto begin = std::chrono::steady_clock::now();
    body(scene, buffer);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    state.SetIterationTime(elapsed);
    worst = std::max(worst, elapsed);
  }
  state.counters["worst_ms"] = worst * 1000;
}

void BM_StepRedaction(benchmark::State& state) {
  timeSteps(state, [](const StepScene& scene, kw::NativeCaptureBuffer&) {
    benchmark::DoNotOptimize(NativeOcrRedactor::redact(scene.raw));
  });
}
BENCHMARK(BM_StepRedaction)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_StepChangeTest(benchmark::State& state) {
  const std::string text = NativeOcrRedactor::redact(stepScene().raw);
  timeSteps(state, [&](const StepScene& scene, kw::NativeCaptureBuffer&) {
    const NativeScreenSampling::Decision decision = NativeScreenSampling::assess(
        scene.previous, text, scene.previousHash, scene.nextHash, std::nullopt, std::nullopt, scene.minimumDelta);
    if (!decision.keep || !decision.deltaRatio || *decision.deltaRatio == 0) throw std::runtime_error("no change");
    benchmark::DoNotOptimize(decision);
  });
}
BENCHMARK(BM_StepChangeTest)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_StepEditDistance(benchmark::State& state) {
  const StepScene& scene = stepScene();
  // The scene's texts are ASCII: one byte is one UTF-16 unit.
  const auto units = [](const std::string& text) {
    const std::string normal = NativeScreenSampling::normalize(text).substr(0, 2000);
    return std::u16string(normal.begin(), normal.end());
  };
  const std::u16string a = units(*scene.previous);
  const std::u16string b = units(NativeOcrRedactor::redact(scene.raw));
  std::int64_t distance = 0;
  for (auto _ : state) benchmark::DoNotOptimize(distance = NativeScreenSampling::editDistance(a, b));
  state.counters["units"] = static_cast<double>(std::max(a.size(), b.size()));
  state.counters["distance"] = static_cast<double>(distance);
}
BENCHMARK(BM_StepEditDistance)->Unit(benchmark::kMillisecond);

// The back-pressure check before the capture and the append after it.
void BM_StepAppend(benchmark::State& state) {
  const std::string text = NativeOcrRedactor::redact(stepScene().raw);
  timeSteps(state, [&](const StepScene& scene, kw::NativeCaptureBuffer& buffer) {
    if (buffer.contentByteCount() >= kw::NativeCaptureBuffer::mostContentBytes) throw std::runtime_error("full");
    if (!buffer.append(kw::RedactedScreenFact::make(kw::makeUUID(), scene.now, text, std::nullopt, *scene.nextHash, 40),
                       scene.now)) {
      throw std::runtime_error("the append was refused");
    }
  });
}
BENCHMARK(BM_StepAppend)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Step(benchmark::State& state) {
  timeSteps(state, [](const StepScene& scene, kw::NativeCaptureBuffer& buffer) {
    if (buffer.contentByteCount() >= kw::NativeCaptureBuffer::mostContentBytes) throw std::runtime_error("full");
    std::string text = NativeOcrRedactor::redact(scene.raw);
    const NativeScreenSampling::Decision decision = NativeScreenSampling::assess(
        scene.previous, text, scene.previousHash, scene.nextHash, std::nullopt, std::nullopt, scene.minimumDelta);
    if (!decision.keep) throw std::runtime_error("no change");
    if (!buffer.append(
            kw::RedactedScreenFact::make(kw::makeUUID(), scene.now, std::move(text), std::nullopt, *scene.nextHash, 40),
            scene.now)) {
      throw std::runtime_error("the append was refused");
    }
  });
}
BENCHMARK(BM_Step)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
