// One pass of the calendar import on the main thread, against its goal of
// 30 ms: the store's expansion of an iCalendar file holding 2,000 events
// in the window, the snapshot (hash, redaction, trimming and cutting of
// every title) and the hand-off to the upload, which does nothing here.
// Reading and parsing the file happen on a worker beforehand and are not
// measured.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

#include "features/sensing/NativeCalendarImportController.h"
#include "platform/linux/IcsCalendarStore.h"
#include "support/async/ManualExecutor.h"
#include "support/async/Spawn.h"
#include "support/async/ThreadPoolExecutor.h"
#include "support/localization/Localization.h"

namespace {

using namespace kw;

// 2,000 events of an hour each, one every five minutes from the window's
// start; `personal` titles give the redaction something to mask.
std::string calendarText(std::chrono::sys_seconds start, bool personal) {
  std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\n";
  for (int i = 0; i < 2000; ++i) {
    const auto at = std::chrono::system_clock::to_time_t(start + std::chrono::minutes(5 * i));
    char stamp[32];
    std::tm parts{};
    gmtime_r(&at, &parts);
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &parts);
    char end[32];
    const auto later = at + 3600;
    gmtime_r(&later, &parts);
    std::strftime(end, sizeof end, "%Y%m%dT%H%M%SZ", &parts);
    text += "BEGIN:VEVENT\r\nUID:event-" + std::to_string(i) + "@bench\r\nDTSTART:" + stamp + "\r\nDTEND:" + end +
            "\r\nSUMMARY:Weekly review " + std::to_string(i) +
            (personal ? " with ann@example.com, call 555-123-4567" : "") + "\r\n"
            "ORGANIZER:mailto:me@example.com\r\nATTENDEE:mailto:ann@example.com\r\nEND:VEVENT\r\n";
  }
  return text + "END:VCALENDAR\r\n";
}

void BM_CalendarImportPass(benchmark::State& state) {
  NativeLocalization::setLanguage("en-US");
  const auto folder = std::filesystem::temp_directory_path() / ("kw-bench-calendar-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  std::ofstream(folder / "bench.ics") << calendarText(now - std::chrono::hours(1), state.range(0) != 0);
  const std::string id = (std::filesystem::canonical(folder) / "bench.ics").string();
  std::ofstream(folder / "calendar-import.json") << R"({"enabled":true,"included":[")" + id + R"("]})";

  ManualExecutor executor;
  platform::IcsCalendarStore::Environment environment;
  environment.post = [&](std::function<void()> work) { executor.post(std::move(work)); };
  environment.postAfter = [&](std::chrono::milliseconds delay, std::function<void()> work) {
    executor.postAfter(delay, std::move(work));
  };
  environment.runOnWorker = [](std::function<void()> work) { ThreadPoolExecutor::shared().post(std::move(work)); };
  environment.choose = [](std::function<void(platform::IcsCalendarStore::Paths)> done) { done({}); };
  environment.loadSources = [id] { return platform::IcsCalendarStore::Paths{id}; };
  environment.saveSources = [](const platform::IcsCalendarStore::Paths&) {};
  auto store = std::make_shared<platform::IcsCalendarStore>(environment);
  std::size_t sent = 0;
  auto import = std::make_shared<NativeCalendarImportController>(
      executor, store, folder / "calendar-import.json", [&] { return CalendarTime(now); },
      [&](std::vector<CalendarSnapshotEvent> events) -> Task<void> {
        sent = events.size();
        co_return;
      });
  auto started = spawn(executor, import->start());
  executor.runUntil([&] { return started.isDone(); });
  if (sent != 2000) state.SkipWithError("the pass did not send 2,000 events");

  for (auto _ : state) {
    spawn(executor, import->refresh());
    executor.runUntilIdle();
  }
  state.counters["events"] = static_cast<double>(sent);
  import->stop();
  std::filesystem::remove_all(folder);
}
// Argument 0: plain titles; 1: titles with an address and a phone number.
BENCHMARK(BM_CalendarImportPass)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
