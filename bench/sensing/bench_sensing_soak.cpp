// The screen sampler over minutes of the real program: kelwick on a profile
// bound to the demo backend (in this process, capture on), on a 1920 × 1080
// display of its own with openbox, sampling at its default 30 s with the
// device host's capture (the X server's pixels, the text recognition).
//
//   SoakChangingScreen  two windows whose text changes every 20 s; the
//                       active one switches every 20 s as well
//   SoakStillScreen     the same windows, nothing changes
//   SoakWithoutSampling the changing windows with sampling off: what the
//                       program costs without it (the character, its
//                       windows), to set the figures above against
//
// Each phase runs KW_SOAK_MINUTES (default 10) after the first recognition
// (without sampling: 30 s after the first character frame).
// Reported, as counters and a line a minute on standard error:
//   cpu_percent     of one core, the program and every process under it
//                   (its helpers, those ended included once reaped), from
//                   the first recognition to the end
//   rss_mb_2, rss_mb_end, rss_mb_peak
//                   the program's resident memory at minute 2, at the end,
//                   and its peak
//   helper_peak_mb  the largest peak of a helper process seen
//   threads         the program's threads at the end
//   ocr_runs        text recognitions the program logged
//   steps           sampling steps the interval allows in the time (the
//                   program logs no line per capture)
//   batches, facts  capture batches (and their screen facts) the backend
//                   stored
//   journal_ids     operations left in the upload journal once the program
//                   quit
//   batches_after_quit, facts_after_quit
//                   the same counts once the quit's flush has sent the rest
// KW_SOAK_LOGS=FOLDER keeps each phase's debug.log and the program's output
// there as <phase>-debug.log and <phase>-kelwick.out.
// Not part of the test run: tens of minutes, by hand. Needs Xvfb, openbox,
// xdotool and the text recognition models, and a Secret Service of its own
// for the bound profile: run it as
//   tests/with-private-keyring build/bench/sensing/bench_sensing_soak
#include <signal.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "support/json/JSON.h"
#include "tests/app/kelwick/testing/BoundProfile.h"
#include "tests/support/files/TemporaryFolder.h"
#include "tests/tools/petview/ProgramRun.h"
#include "tests/ui/pet/XServer.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string readText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// One process as /proc shows it.
struct ProcessState {
  pid_t parent = 0;
  std::string name;
  double cpuSeconds = 0;  // its own and its reaped children's
  double rssMb = 0;
  double peakMb = 0;
  int threads = 0;
};

std::optional<ProcessState> processState(pid_t pid) {
  const std::string stat = readText("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  if (stat.empty() || close == std::string::npos) return std::nullopt;
  ProcessState state;
  state.name = stat.substr(stat.find('(') + 1, close - stat.find('(') - 1);
  std::istringstream fields(stat.substr(close + 2));
  std::vector<std::string> values;
  for (std::string value; fields >> value;) values.push_back(value);
  // After the name: state ppid ... utime(12) stime(13) cutime(14) cstime(15), counted from the state at 1.
  if (values.size() < 15) return std::nullopt;
  state.parent = static_cast<pid_t>(std::stol(values[1]));
  const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
  state.cpuSeconds =
      (std::stod(values[11]) + std::stod(values[12]) + std::stod(values[13]) + std::stod(values[14])) / tick;
  std::istringstream status(readText("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(status, line);) {
    const auto kilobytes = [&] { return std::stod(line.substr(line.find(':') + 1)) / 1024.0; };
    if (line.rfind("VmRSS:", 0) == 0) state.rssMb = kilobytes();
    if (line.rfind("VmHWM:", 0) == 0) state.peakMb = kilobytes();
    if (line.rfind("Threads:", 0) == 0) state.threads = std::stoi(line.substr(8));
  }
  return state;
}

// The program and every process under it, by process id.
std::map<pid_t, ProcessState> processTree(pid_t root) {
  std::map<pid_t, ProcessState> all;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (auto state = processState(static_cast<pid_t>(std::stol(name)))) all.emplace(std::stol(name), *state);
  }
  std::map<pid_t, ProcessState> tree;
  std::vector<pid_t> open{root};
  while (!open.empty()) {
    const pid_t pid = open.back();
    open.pop_back();
    const auto found = all.find(pid);
    if (found == all.end()) continue;
    tree.emplace(pid, found->second);
    for (const auto& [child, state] : all) {
      if (state.parent == pid) open.push_back(child);
    }
  }
  return tree;
}

int countLines(const std::filesystem::path& log, const std::string& needle) {
  std::istringstream lines(readText(log));
  int count = 0;
  for (std::string line; std::getline(lines, line);) count += line.find(needle) != std::string::npos;
  return count;
}

class Soak {
 public:
  Soak(bool changing, bool sampling) : changing_(changing), sampling_(sampling) {
    // The binding keeps its credential in a keyring: never the user's own.
    if (std::getenv("KW_PRIVATE_KEYRING") == nullptr) return;
    // The demo's character is present, so nothing holds capture.
    const std::filesystem::path scenario = folder_.path() / "scenario.json";
    std::ofstream(scenario) << std::regex_replace(
        readText(KW_DEMO_SCENARIO), std::regex(R"re("absencePresence":\s*"away")re"), R"("absencePresence": "active")");
    bound_ = std::make_unique<kwtest::BoundProfile>(profile_, KW_BACKEND_TOOL_PATH, scenario.string(), "",
                                                    "tok_demo_7c4e19");
    bound_->withoutDeliveries();
    bound_->backend().withActivity([](kw::fake::FakeActivityPlane& activity) { activity.captureEnabled = true; });
    std::filesystem::create_directories(profile_ / "native-client");
    std::ofstream(profile_ / "native-client" / "preferences.json")
        << (sampling ? R"({"debug": {"activitySamplingEnabled": true}})" : "{}");
  }

  void run(benchmark::State& state, int minutes) {
    if (!bound_) return state.SkipWithError("run under tests/with-private-keyring");
    environment_ = server_.environment();
    for (const char* folder : {"HOME=home", "XDG_CONFIG_HOME=home/.config", "XDG_DATA_HOME=home/.local/share"}) {
      const std::string entry = folder;
      environment_.push_back(entry.substr(0, entry.find('=') + 1) +
                             (folder_.path() / entry.substr(entry.find('=') + 1)).string());
    }
    // Two windows over the whole screen, one in front of the other.
    std::vector<std::string> windows;
    for (const auto& [instance, colour, text] :
         {std::tuple{"editor", "f4f4ec", "Quarterly plan for the harbor office"},
          std::tuple{"viewer", "e8eef8", "Notes from the design review meeting"}}) {
      std::vector<std::string> arguments{KW_CAPTURE_TEST_WINDOW};
      if (changing_) arguments.insert(arguments.end(), {"--change-every", "20"});
      arguments.insert(arguments.end(),
                       {instance, instance, std::string(instance) + ".txt", colour, text, "0", "0", "1920", "1040"});
      windowRuns_.push_back(std::make_unique<kwtest::ProgramRun>(arguments, environment_));
      const std::optional<std::string> ready = windowRuns_.back()->line(20000);
      if (!ready || ready->rfind("ready ", 0) != 0) return state.SkipWithError("a test window did not show");
      windows.push_back(ready->substr(6));
    }
    xdotool({"mousemove", "400", "300"});

    const std::filesystem::path output = folder_.path() / "kelwick.out";
    program_ = std::make_unique<kwtest::ProgramRun>(
        std::vector<std::string>{"/bin/sh", "-c", "exec \"$@\" >\"$0\" 2>&1", output.string(), KW_KELWICK_PATH,
                                 "--repo", KW_RUNTIME_DIR, "--profile", profile_.string()},
        environment_);
    const std::filesystem::path log = profile_ / "logs" / "debug.log";
    // The program's own windows may take the focus as they come up.
    std::optional<kw::JSONValue> first;
    for (int turn = 0; turn < 12 && !first; ++turn) {
      xdotool({"windowactivate", windows[0]});
      first = kwtest::waitForLogEvent(log, sampling_ ? "ocr.recognized" : "startup.first_frame", 10000);
    }
    if (!first) return state.SkipWithError("no recognition within two minutes");
    if (!sampling_) {
      std::this_thread::sleep_for(std::chrono::seconds(30));
      xdotool({"windowactivate", windows[0]});
    }

    const pid_t pid = program_->pid();
    const auto started = Clock::now();
    double cpuAtStart = cpuOf(processTree(pid));
    double rssAt2 = 0, helperPeak = 0, rss = 0, peak = 0, cpuAtMinute = 0;
    int threads = 0;
    std::size_t active = 0;
    std::set<std::string> helpers;
    auto nextSwitch = started + std::chrono::seconds(20);
    for (int second = 1; second <= minutes * 60; ++second) {
      std::this_thread::sleep_until(started + std::chrono::seconds(second));
      if (changing_ && Clock::now() >= nextSwitch) {
        active = 1 - active;
        xdotool({"windowactivate", windows[active]});
        nextSwitch += std::chrono::seconds(20);
      }
      if (second % 5 != 0) continue;
      const auto tree = processTree(pid);
      if (!tree.count(pid)) return state.SkipWithError("the program ended");
      for (const auto& [child, process] : tree) {
        if (child == pid) continue;
        helperPeak = std::max(helperPeak, process.peakMb);
        helpers.insert(process.name);
      }
      rss = tree.at(pid).rssMb;
      peak = tree.at(pid).peakMb;
      threads = tree.at(pid).threads;
      if (second == 120) rssAt2 = rss;
      if (second % 60 == 0) {
        const auto [batches, facts] = stored();
        const double used = cpuOf(tree) - cpuAtStart;
        std::fprintf(stderr,
                     "%s minute %2d: cpu %.2f%% (this minute %.2f%%) rss %.1f MB (peak %.1f) threads %d processes %zu "
                     "helper peak %.1f MB ocr %d batches %zu facts %zu\n",
                     name(), second / 60, used / second * 100, (used - cpuAtMinute) / 60 * 100, rss, peak, threads,
                     tree.size(), helperPeak, countLines(log, "\"ocr.recognized\""), batches, facts);
        cpuAtMinute = used;
      }
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
    const double cpu = cpuOf(processTree(pid)) - cpuAtStart;
    state.SetIterationTime(elapsed);
    const auto [batches, facts] = stored();
    state.counters["cpu_percent"] = cpu / elapsed * 100;
    state.counters["rss_mb_2"] = rssAt2;
    state.counters["rss_mb_end"] = rss;
    state.counters["rss_mb_peak"] = peak;
    state.counters["helper_peak_mb"] = helperPeak;
    state.counters["threads"] = threads;
    state.counters["ocr_runs"] = countLines(log, "\"ocr.recognized\"") + countLines(log, "\"ocr.failed\"");
    state.counters["steps"] = std::floor(elapsed / 30);
    state.counters["batches"] = static_cast<double>(batches);
    state.counters["facts"] = static_cast<double>(facts);

    for (const std::string& helper : helpers) std::fprintf(stderr, "%s helper seen: %s\n", name(), helper.c_str());
    // Quit as a user quits, then read what the upload journal kept.
    ::kill(pid, SIGTERM);
    program_->wait(60000);
    int journalIds = -1;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(profile_)) {
      if (entry.path().filename() != "capture-operations.json") continue;
      const std::string text = readText(entry.path());
      std::fprintf(stderr, "%s journal: %s\n", name(), text.c_str());
      journalIds = static_cast<int>(std::count(text.begin(), text.end(), '-') / 4);
    }
    state.counters["journal_ids"] = journalIds;
    // The program's log outlives the run's folder when asked for.
    if (const char* keep = std::getenv("KW_SOAK_LOGS")) {
      std::error_code ignored;
      std::filesystem::create_directories(keep, ignored);
      for (const std::filesystem::path& file : {log, folder_.path() / "kelwick.out"}) {
        std::filesystem::copy_file(file, std::filesystem::path(keep) / (std::string(name()) + "-" + file.filename().string()),
                                   std::filesystem::copy_options::overwrite_existing, ignored);
      }
    }
    const auto [batchesAfter, factsAfter] = stored();
    state.counters["batches_after_quit"] = static_cast<double>(batchesAfter);
    state.counters["facts_after_quit"] = static_cast<double>(factsAfter);
  }

 private:
  const char* name() const { return !sampling_ ? "unsampled" : changing_ ? "changing" : "still"; }

  static double cpuOf(const std::map<pid_t, ProcessState>& tree) {
    double total = 0;
    for (const auto& [pid, process] : tree) total += process.cpuSeconds;
    return total;
  }

  // The capture batches the backend stored, and the screen facts in them.
  std::pair<std::size_t, std::size_t> stored() {
    std::size_t batches = 0, facts = 0;
    bound_->backend().withActivity([&](kw::fake::FakeActivityPlane& activity) {
      batches = activity.batches.size();
      for (const auto& [id, batch] : activity.batches) {
        const kw::JSONValue body = kw::parseJSON(batch.body);
        if (const kw::JSONValue* list = body.find("facts"); list && list->array()) {
          for (const kw::JSONValue& fact : *list->array()) facts += fact.text("source", "") == "screen.ocr";
        }
      }
    });
    return {batches, facts};
  }

  void xdotool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "xdotool");
    kwtest::ProgramRun tool(arguments, environment_);
    while (tool.line(10000)) {
    }
    tool.wait(10000);
  }

  bool changing_;
  bool sampling_;
  kwtest::XServer server_{"1920x1080x24"};
  kw::testing::TemporaryFolder folder_;
  std::filesystem::path profile_ = folder_.path() / "profile";
  std::unique_ptr<kwtest::BoundProfile> bound_;
  std::vector<std::string> environment_;
  std::vector<std::unique_ptr<kwtest::ProgramRun>> windowRuns_;
  std::unique_ptr<kwtest::ProgramRun> program_;
};

int soakMinutes() {
  const char* minutes = std::getenv("KW_SOAK_MINUTES");
  return minutes ? std::max(1, std::atoi(minutes)) : 10;
}

void BM_SoakChangingScreen(benchmark::State& state) {
  for (auto _ : state) Soak(true, true).run(state, soakMinutes());
}
BENCHMARK(BM_SoakChangingScreen)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

void BM_SoakStillScreen(benchmark::State& state) {
  for (auto _ : state) Soak(false, true).run(state, soakMinutes());
}
BENCHMARK(BM_SoakStillScreen)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

void BM_SoakWithoutSampling(benchmark::State& state) {
  for (auto _ : state) Soak(true, false).run(state, soakMinutes());
}
BENCHMARK(BM_SoakWithoutSampling)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
