#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

#include "features/sensing/NativeForegroundIdentity.h"
#include "features/sensing/NativeScreenCaptureSampler.h"
#include "platform/linux/X11WindowSource.h"
#include "support/async/ManualExecutor.h"
#include "support/documents/ClientData.h"
#include "tests/support/files/TemporaryFolder.h"
#include "tests/tools/petview/ProgramRun.h"
#include "tests/ui/pet/XServer.h"

// The foreground feed on a display of the test's own with openbox: the
// sampler's poll reads the active window through the window source, and
// each switch between two windows of other programs closes one span.
namespace {

using namespace std::chrono_literals;
using kw::NativeScreenCaptureSampler;
using kwtest::ProgramRun;

class X11Foreground : public testing::Test {
 protected:
  X11Foreground() : server("1920x1080x24"), windows(server.display()), privacy({}, kw::ClientData::capturePrivacy()) {}

  std::pair<std::unique_ptr<ProgramRun>, std::uint32_t> window(const std::string& instance, const std::string& wmClass,
                                                               const std::string& title, int x) {
    auto run = std::make_unique<ProgramRun>(
        std::vector<std::string>{KW_CAPTURE_TEST_WINDOW, instance, wmClass, title, "f4f4ec", "text", std::to_string(x),
                                 "100", "400", "300"},
        std::vector<std::string>{"DISPLAY=" + server.display()});
    const std::optional<std::string> line = run->line(20000);
    if (!line || line->rfind("ready ", 0) != 0) throw std::runtime_error("test window did not appear");
    return {std::move(run), static_cast<std::uint32_t>(std::stoul(line->substr(6)))};
  }

  void activate(std::uint32_t id) {
    ProgramRun run({"xdotool", "windowactivate", "--sync", std::to_string(id)},
                   std::vector<std::string>{"DISPLAY=" + server.display()});
    run.wait(20000);
  }

  kwtest::XServer server;
  kw::platform::X11WindowSource windows;
  NativeCapturePrivacy privacy;
  kw::ManualExecutor main;
  kw::testing::TemporaryFolder folder;
};

TEST_F(X11Foreground, EachSwitchClosesOneSpanWithTheWindowsNames) {
  auto [viewer, viewerId] = window("reportviewer", "ReportViewer", "~/reports/plan.pdf", 100);
  auto [terminal, terminalId] = window("termtool", "TermTool", "Shell at /srv/app/logs", 700);

  NativeScreenCaptureSampler::Backend backend;
  const kw::BackendBinding binding =
      kw::BackendBinding::make("https://backend.example", "server", "account", "device", "gen-1");
  backend.binding = [binding] { return binding; };
  backend.permission = []() -> kw::Task<kw::ScreenCapturePermission> {
    co_return kw::ScreenCapturePermission::decode(
        kw::JSONValue::object({{"generation", "gen-1"}, {"revision", 1}, {"enabled", true}}));
  };
  NativeScreenCaptureSampler sampler(
      main, backend, folder.path(), 15, nullptr, "none", 3, [] { return false; },
      []() -> kw::Task<std::shared_ptr<kw::NativeCapturedScreen>> {
        co_return std::make_shared<kw::NativeCapturedScreen>(kw::NativeCapturedScreen{"", "00", {}, 0, {}, {}});
      });
  sampler.foregroundProbe = NativeScreenCaptureSampler::foregroundProbeFor(
      {"activity.foreground"}, [] { return true; }, [this]() -> std::optional<kw::JSONValue> {
        auto identity = kw::NativeForegroundIdentity::current(privacy, windows);
        if (!identity) return std::nullopt;
        return kw::foregroundIdentityJSON(*identity);
      });

  activate(viewerId);
  sampler.start(1800, 0.2, 15, "none", 3);
  main.runUntilIdle();
  main.advance(5s);
  activate(terminalId);
  main.advance(5s);
  activate(viewerId);
  main.advance(5s);

  std::vector<kw::NativeForegroundFact> spans;
  for (const auto& fact : sampler.buffer().open()) {
    if (auto* span = std::get_if<kw::NativeForegroundFact>(&fact.value())) spans.push_back(*span);
  }
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(spans[0].identity(), kw::NativeForegroundFact::Identity(
                                     kw::NativeForegroundFact::Application{"ReportViewer", "ReportViewer", "plan.pdf"}));
  EXPECT_EQ(spans[1].identity(),
            kw::NativeForegroundFact::Identity(kw::NativeForegroundFact::Application{
                "TermTool", "TermTool", "Shell at logs"}));
  EXPECT_EQ(spans[0].endedAt(), spans[1].startedAt());
  sampler.stop();
}

}  // namespace
