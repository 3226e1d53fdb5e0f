// "browser" page reads in Qt WebEngine on a display of the test's own,
// against loopback servers named "pages.test", which only the fake
// resolver knows: every request that reached a server went through the
// reader's proxy, which looked the name up through the policy. A test
// policy admits exactly the ports a test allows; one test keeps the real
// policy. Virtual time follows the real clock while the engine works.
// The engine comes from its module, opened on the first read as the
// program opens it: this test program does not link Qt WebEngine.

#include <dirent.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "backend/records/BackendDeviceReadTask.h"
#include "backend/session/NativeBackendSession.h"
#include "backend/transport/BackendClient.h"
#include "features/devicehost/NativeBrowserModule.h"
#include "features/devicehost/NativeDevices.h"
#include "features/devicehost/NativeJournaledDeviceReadRunner.h"
#include "features/devicehost/NativeLightPageReader.h"
#include "platform/fake/FakeHostResolver.h"
#include "platform/linux/SystemHostResolver.h"
#include "support/async/Async.h"
#include "support/async/ManualExecutor.h"
#include "support/base/NativeError.h"
#include "support/json/JSON.h"
#include "support/localization/Localization.h"
#include "tests/fakebackend/FakeBackend.h"
#include "tests/features/devicehost/AdmittedPorts.h"
#include "tests/features/devicehost/PageServer.h"
#include "tests/support/files/TemporaryFolder.h"
#include "tests/ui/pet/XServer.h"

namespace kw {
namespace {

using platform::DeviceReadAddressPolicy;
using testing::PageServer;
using namespace std::chrono_literals;

constexpr const char* kPages = "pages.test";

// Whether a library whose file name holds `name` is mapped into this
// process.
bool mapped(const std::string& name) {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    if (line.find(name) != std::string::npos) return true;
  }
  return false;
}

// The parent of process `pid`; 0 when it has gone.
pid_t parentOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The name in parentheses may hold spaces; the state and parent follow.
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(line.substr(close + 1));
  std::string state;
  pid_t parent = 0;
  rest >> state >> parent;
  return parent;
}

// The page renderers of the engine under this process that still run:
// the processes its zygotes forked (the zygotes, this process's own
// children, stay for the process's life and read no page).
int pageRenderers() {
  int count = 0;
  DIR* proc = ::opendir("/proc");
  while (dirent* entry = proc ? ::readdir(proc) : nullptr) {
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid <= 0) continue;
    std::ifstream file(std::string("/proc/") + entry->d_name + "/cmdline");
    const std::string command((std::istreambuf_iterator<char>(file)), {});
    if (command.find("QtWebEngineProcess") == std::string::npos || parentOf(pid) == ::getpid()) continue;
    for (pid_t up = parentOf(pid); up > 1; up = parentOf(up)) {
      if (up == ::getpid()) {
        ++count;
        break;
      }
    }
  }
  if (proc) ::closedir(proc);
  return count;
}

class BrowserPageReader : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server = new kwtest::XServer();
    ::setenv("DISPLAY", server->display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    // Chromium's sandbox refuses to start as root, which CI runs as.
    if (::getuid() == 0) ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    static int argc = 1;
    static char name[] = "kw_browser_page_reader_tests";
    static char* argv[] = {name, nullptr};
    app = new QApplication(argc, argv);
    // One engine, and so one proxy, for the whole process.
    engine = new NativeBrowserModule(KW_BROWSER_MODULE, [](const std::string& host, int port) {
      platform::PageReader::Vet current;
      {
        const std::lock_guard lock(vetLock);
        current = vet;
      }
      return current ? current(host, port) : DeviceReadAddressPolicy::Decision{};
    });
  }

  static void TearDownTestSuite() {
    delete engine;
    delete app;
    delete server;
  }

  BrowserPageReader() {
    NativeLocalization::setLanguage("en-US");
    resolver.set(kPages, {platform::IPAddress::v4(127, 0, 0, 1)});
    admit({server_.port()});
    NativeDevicesPlatform platform;
    platform.pages = engine;
    platform.resolver = &resolver;
    devices = std::make_unique<NativeDevices>(executor, executor, NativeDevicesStore{}, std::move(platform));
  }
  ~BrowserPageReader() override {
    devices.reset();
    // The pages let go of go now, before the next test's.
    executor.runUntilIdle();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    setVet(nullptr);
  }
  // The proxy's threads read it while the fixture changes it.
  static void setVet(platform::PageReader::Vet given) {
    const std::lock_guard lock(vetLock);
    vet = std::move(given);
  }

  // Admits these ports on whatever the fake resolver gives.
  void admit(std::set<int> ports) {
    setVet([this, ports](const std::string& host, int port) {
      return testing::admittedPorts(resolver, ports, host, port);
    });
  }

  // Runs Qt's events, with virtual time following the real clock, until
  // `done` or `limit` of real time.
  void pump(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto start = std::chrono::steady_clock::now();
    auto last = start;
    while (!done() && std::chrono::steady_clock::now() - start < limit) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      std::this_thread::sleep_for(2ms);
      const auto now = std::chrono::steady_clock::now();
      executor.advance(std::chrono::duration_cast<Clock::Duration>(now - last));
      last = now;
    }
  }

  TaskHandle<JSONValue> start(const std::string& url, const std::string& mode = "browser") {
    auto handle = spawn(executor, devices->invoke("browser.read", {{"url", url}, {"mode", mode}}));
    executor.runUntilIdle();
    return handle;
  }
  JSONValue read(const std::string& url, const std::string& mode = "browser") {
    auto handle = start(url, mode);
    pump([&] { return handle.isDone(); }, 60s);
    if (!handle.isDone()) throw std::runtime_error("the read did not end");
    return handle.get();
  }
  // The read's message, or "" when it succeeded.
  std::string failure(const std::string& url, const std::string& mode = "browser") {
    try {
      read(url, mode);
    } catch (const std::exception& error) {
      return error.what()[0] ? error.what() : "failed";
    }
    return "";
  }
  static std::string document(const std::string& body) { return "<html><head></head><body>" + body + "</body></html>"; }

  static inline kwtest::XServer* server = nullptr;
  static inline QApplication* app = nullptr;
  static inline NativeBrowserModule* engine = nullptr;
  static inline std::mutex vetLock;
  static inline platform::PageReader::Vet vet;

  // From the real time, so that the backend's deadlines mean what they say.
  VirtualClock clock{Clock::system().now(), Clock::system().wallNow()};
  ManualExecutor executor{clock};
  platform::FakeHostResolver resolver;
  PageServer server_;
  std::unique_ptr<NativeDevices> devices;
};

TEST_F(BrowserPageReader, TheBackendsReadIsServedByTheEngineOpenedOnTheFirstRead) {
  // Nothing of the engine is in the process before its first "browser"
  // read (each case runs in a process of its own; run together, an
  // earlier case may have read first).
  if (!engine->loaded()) {
    EXPECT_FALSE(mapped("libQt6WebEngineCore"));
  }
  server_.page("/asked", document("<script>document.body.innerHTML = '<p>for the ' + 'backend</p>';</script>"));
  const std::string url = server_.url("/asked", kPages);

  // The backend queues the read; the journaled runner fetches it, reads it
  // through the device host as the store's work loop does, and submits it.
  fake::FakeBackend backend(fake::FakeScenario(), fake::FakeBackend::Options{});
  const double deadline = static_cast<double>(
      std::chrono::duration_cast<std::chrono::milliseconds>(clock.wallNow().time_since_epoch()).count() + 600'000);
  backend.withDevices([&](fake::FakeDevicePlane& plane) {
    plane.reads.push_back(BackendDeviceReadTask{"gen_1", "op-t1", "t1", 0, "browser.read", "browser", url, deadline}
                              .json());
  });
  const BackendBinding binding =
      BackendBinding::make(backend.endpoint(), "srv_fake", "acct_fake", "dev_fake", "gen_1");
  auto session = std::make_shared<NativeBackendSession>(
      BackendClient::make(binding, "tok_fake_1", nullptr, {}, "en-US", nullptr), std::vector<std::string>{}, nullptr,
      nullptr);
  NativeDeviceReadRunner::Operations operations;
  operations.fetch = [session] { return session->deviceReads(); };
  operations.submit = [session](BackendDeviceReadTask task, JSONValue outcome) {
    return session->completeDeviceRead(std::move(task), std::move(outcome));
  };
  operations.read = [this](BackendDeviceReadTask task) -> Task<JSONValue> {
    auto reading = devices->invoke("browser.read", {{"url", task.url}, {"mode", task.mode}});
    const JSONValue page = co_await reading;
    co_return JSONValue::object(
        {{"status", "complete"}, {"finalUrl", page.text("finalUrl", "")}, {"html", page.text("html", "")}});
  };
  testing::TemporaryFolder folder;
  NativeJournaledDeviceReadRunner runner(executor, binding, folder / "device", std::move(operations));
  auto polling = spawn(executor, runner.poll());
  pump([&] { return polling.isDone(); }, 90s);
  ASSERT_TRUE(polling.isDone());
  polling.get();

  EXPECT_TRUE(engine->loaded());
  EXPECT_TRUE(mapped("libQt6WebEngineCore"));
  backend.withDevices([&](fake::FakeDevicePlane& plane) {
    EXPECT_TRUE(plane.reads.empty());
    ASSERT_EQ(plane.outcomes.count("t1"), 1u);
    const JSONValue& outcome = plane.outcomes.at("t1");
    EXPECT_EQ(outcome.text("status", ""), "complete");
    EXPECT_EQ(outcome.text("finalUrl", ""), url);
    EXPECT_NE(outcome.text("html", "").find("<p>for the backend</p>"), std::string::npos) << writeJSON(outcome);
  });
}

TEST_F(BrowserPageReader, AScriptsDocumentAndARefreshedPageAreReadAsRendered) {
  server_.page("/script", document("<script>document.body.innerHTML = '<p>written by ' + 'script</p>';</script>"));
  const JSONValue written = read(server_.url("/script", kPages));
  EXPECT_NE(written.text("html", "").find("<p>written by script</p>"), std::string::npos) << written.text("html", "");
  EXPECT_EQ(written.text("finalUrl", ""), server_.url("/script", kPages));

  server_.page("/first", "<html><head><meta http-equiv=\"refresh\" content=\"0.5;url=/second\"></head>"
                         "<body>first</body></html>");
  server_.page("/second", document("second"));
  const JSONValue refreshed = read(server_.url("/first", kPages));
  EXPECT_EQ(refreshed.text("finalUrl", ""), server_.url("/second", kPages));
  EXPECT_EQ(refreshed.text("html", ""), document("second"));
}

TEST_F(BrowserPageReader, TheHTMLLimitIs262144Bytes) {
  const std::size_t frame = document("").size();
  server_.page("/limit", document(std::string(262'144 - frame, 'a')));
  server_.page("/over", document(std::string(262'145 - frame, 'a')));
  EXPECT_EQ(read(server_.url("/limit", kPages)).text("html", "").size(), 262'144U);
  EXPECT_EQ(failure(server_.url("/over", kPages)), "The page returned no readable content.");
}

TEST_F(BrowserPageReader, APageThatNeverFinishesTimesOutAndLeavesNoEngineProcess) {
  server_.serve("/endless", "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 100000\r\n\r\n<p>start",
                /*hold=*/true);
  auto handle = start(server_.url("/endless", kPages));
  pump([] { return pageRenderers() > 0; }, 15s);
  EXPECT_GT(pageRenderers(), 0) << "a loading page has its renderer";
  pump([&] { return handle.isDone(); }, 60s);
  ASSERT_TRUE(handle.isDone());
  EXPECT_THROW(
      {
        try {
          handle.get();
        } catch (const NativeError& error) {
          EXPECT_EQ(error.message(), "Reading the page timed out.");
          throw;
        }
      },
      NativeError);
  pump([] { return pageRenderers() == 0; }, 20s);
  EXPECT_EQ(pageRenderers(), 0);
}

TEST_F(BrowserPageReader, PopupsAlertsAndTheMicrophoneLeaveTheLoadUndisturbed) {
  server_.page("/asking", document("<p id=\"mark\">before</p><script>"
                                   "window.open('/popup');"
                                   "alert('hello');"
                                   "confirm('sure?');"
                                   "prompt('name?');"
                                   "if (navigator.mediaDevices) navigator.mediaDevices.getUserMedia({audio: true})"
                                   ".catch(function () {});"
                                   "document.getElementById('mark').textContent = 'after';"
                                   "</script>"));
  server_.page("/popup", document("popup"));
  const JSONValue page = read(server_.url("/asking", kPages));
  EXPECT_NE(page.text("html", "").find(">after<"), std::string::npos) << page.text("html", "");
  EXPECT_EQ(page.text("finalUrl", ""), server_.url("/asking", kPages));
  for (const std::string& head : server_.requests()) EXPECT_EQ(head.find("/popup"), std::string::npos) << head;
}

TEST_F(BrowserPageReader, ThePageConnectsOnlyWhereThePolicyAdmits) {
  // An admitted page naming a second server in an image and a fetch.
  PageServer other;
  other.page("/secret", "private");
  server_.page("/naming", document("<img src=\"" + other.url("/secret", kPages) + "\"><script>fetch('" +
                                   other.url("/secret", kPages) + "').catch(function () {});</script>"));
  const JSONValue page = read(server_.url("/naming", kPages));
  EXPECT_NE(page.text("html", "").find("<img"), std::string::npos);
  // A redirect to the second server's port.
  server_.serve("/away", "HTTP/1.1 302 Found\r\nLocation: " + other.url("/secret", kPages) +
                             "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  EXPECT_NE(failure(server_.url("/away", kPages)), "");
  EXPECT_TRUE(other.requests().empty()) << other.requests().front();
}

TEST_F(BrowserPageReader, TheRealPolicyRefusesThisMachineInBothModes) {
  // Outlives every connection the proxy may still judge.
  static platform::SystemHostResolver system;
  setVet(NativeLightPageReader::policy(system));
  NativeDevicesPlatform platform;
  platform.pages = engine;
  platform.resolver = &system;
  devices = std::make_unique<NativeDevices>(executor, executor, NativeDevicesStore{}, std::move(platform));
  server_.page("/local", document("local"));
  EXPECT_NE(failure(server_.url("/local")), "");
  EXPECT_EQ(failure(server_.url("/local"), "light"), "invalid_device_read_url");
  EXPECT_TRUE(server_.requests().empty()) << server_.requests().front();
}

}  // namespace
}  // namespace kw
