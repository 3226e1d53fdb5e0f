// The browser page reader's rules over a scripted page in virtual time:
// when the HTML is taken, what it must be, the time limit, the engine's
// failures, cancellation, and the device host's table of reads.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "features/devicehost/NativeDevices.h"
#include "features/devicehost/NativePageReader.h"
#include "support/async/Async.h"
#include "support/async/ManualExecutor.h"
#include "support/base/NativeError.h"
#include "support/localization/Localization.h"

namespace kw {
namespace {

using namespace std::chrono_literals;

// A page the test drives: it reports loads when told and answers the
// extraction with what the test put in.
struct ScriptedPage final : platform::WebPage {
  explicit ScriptedPage(Events given) : events(std::move(given)) {}
  void load(const std::string& url) override {
    loads.push_back(url);
    current = url;
  }
  void evaluate(const std::string& script, std::function<void(std::optional<std::string>)> done) override {
    scripts.push_back(script);
    if (!stopped) done(html);
  }
  std::string currentURL() const override { return current; }
  void stop() override { stopped = true; }

  Events events;
  std::vector<std::string> loads;
  std::vector<std::string> scripts;
  std::string current;
  std::optional<std::string> html = std::string("<html><body>read</body></html>");
  bool stopped = false;
};

// Keeps every page it made, so that a test can still look at a page, or
// make it report, after the reader let it go.
struct ScriptedEngine final : platform::PageReader {
  struct Held final : platform::WebPage {
    explicit Held(std::shared_ptr<ScriptedPage> held) : page(std::move(held)) {}
    void load(const std::string& url) override { page->load(url); }
    void evaluate(const std::string& script, std::function<void(std::optional<std::string>)> done) override {
      page->evaluate(script, std::move(done));
    }
    std::string currentURL() const override { return page->currentURL(); }
    void stop() override { page->stop(); }
    std::shared_ptr<ScriptedPage> page;
  };
  std::unique_ptr<platform::WebPage> open(platform::WebPage::Events events) override {
    opened.push_back(std::make_shared<ScriptedPage>(std::move(events)));
    return std::make_unique<Held>(opened.back());
  }
  std::vector<std::shared_ptr<ScriptedPage>> opened;
};

// `count` euro signs, three bytes each in UTF-8.
std::string euros(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "\xe2\x82\xac";
  return text;
}

class PageReader : public ::testing::Test {
 protected:
  PageReader() { NativeLocalization::setLanguage("en-US"); }

  TaskHandle<JSONValue> start(const std::string& url = "https://pages.test/a") {
    reader = std::make_unique<NativePageReader>(executor, engine);
    auto handle = spawn(executor, reader->read(url));
    executor.runUntilIdle();
    return handle;
  }
  ScriptedPage& page() { return *engine.opened.back(); }
  // The page's message, "cancelled", or "" when it was read.
  static std::string failure(const TaskHandle<JSONValue>& handle) {
    try {
      handle.get();
    } catch (const NativeError& error) {
      return error.message();
    } catch (const CancellationError&) {
      return "cancelled";
    }
    return "";
  }

  ManualExecutor executor;
  ScriptedEngine engine;
  std::unique_ptr<NativePageReader> reader;
};

TEST_F(PageReader, TheHTMLIsTakenOnceThePageHasStayedPut) {
  auto handle = start();
  EXPECT_EQ(page().loads, std::vector<std::string>{"https://pages.test/a"});
  page().events.finished();
  executor.advance(1199ms);
  EXPECT_TRUE(page().scripts.empty());
  executor.advance(1ms);
  ASSERT_TRUE(handle.isDone());
  EXPECT_EQ(handle.get(), JSONValue::object({{"html", "<html><body>read</body></html>"},
                                             {"finalUrl", "https://pages.test/a"}}));
  EXPECT_EQ(page().scripts, std::vector<std::string>{NativePageReader::extractionScript});
  EXPECT_TRUE(page().stopped) << "the page goes with the read";
}

TEST_F(PageReader, ALoadWithinTheWaitSupersedesTheEarlierOne) {
  auto handle = start();
  page().events.finished();
  executor.advance(500ms);
  page().current = "https://pages.test/second";
  page().events.finished();
  executor.advance(1199ms);
  EXPECT_TRUE(page().scripts.empty()) << "the first load's extraction was dropped";
  executor.advance(1ms);
  ASSERT_TRUE(handle.isDone());
  EXPECT_EQ(handle.get().text("finalUrl", ""), "https://pages.test/second");
  EXPECT_EQ(page().scripts.size(), 1U);
}

TEST_F(PageReader, OnlyTextOfOneTo262144BytesAtAValidAddressIsRead) {
  const struct {
    const char* name;
    std::optional<std::string> html;
    std::string address;
    bool read;
  } cases[] = {
      {"at the limit", std::string(262'144, 'a'), "https://pages.test/a", true},
      // Bytes in UTF-8 count, not characters.
      {"multi-byte at the limit", euros(87'381) + "a", "https://pages.test/a", true},
      {"multi-byte one byte over", euros(87'381) + "ab", "https://pages.test/a", false},
      {"one byte over", std::string(262'145, 'a'), "https://pages.test/a", false},
      {"empty", std::string(), "https://pages.test/a", false},
      {"not text", std::nullopt, "https://pages.test/a", false},
      {"read at a local file", std::string("<p>x</p>"), "file:///etc/passwd", false},
      {"read at an address with a password", std::string("<p>x</p>"), "https://user:pw@pages.test/", false},
  };
  for (const auto& c : cases) {
    auto handle = start();
    page().html = c.html;
    page().current = c.address;
    page().events.finished();
    executor.advance(1200ms);
    ASSERT_TRUE(handle.isDone()) << c.name;
    EXPECT_EQ(failure(handle), c.read ? "" : "The page returned no readable content.") << c.name;
  }
}

TEST_F(PageReader, TheEnginesFailuresAndTheTimeLimitEndTheRead) {
  auto failed = start();
  page().events.failed("net::ERR_TUNNEL_CONNECTION_FAILED");
  executor.runUntilIdle();
  EXPECT_EQ(failure(failed), "net::ERR_TUNNEL_CONNECTION_FAILED");
  EXPECT_TRUE(page().stopped);

  auto ended = start();
  page().events.terminated();
  executor.runUntilIdle();
  EXPECT_EQ(failure(ended), "The page reading process has exited.");

  // A page that never finishes loading.
  auto slow = start();
  executor.advance(19999ms);
  EXPECT_FALSE(slow.isDone());
  executor.advance(1ms);
  ASSERT_TRUE(slow.isDone());
  EXPECT_EQ(failure(slow), "Reading the page timed out.");
  EXPECT_TRUE(page().stopped);

  // A load finishing as the time runs out loses to the deadline.
  auto late = start();
  executor.advance(19s);
  page().events.finished();
  executor.advance(1200ms);
  EXPECT_EQ(failure(late), "Reading the page timed out.");
}

TEST_F(PageReader, TheMainFrameGoesOnlyToDeviceReadAddresses) {
  start();
  const auto& allow = page().events.allowNavigation;
  EXPECT_TRUE(allow("https://pages.test/next"));
  EXPECT_TRUE(allow("HTTP://pages.test/"));
  EXPECT_FALSE(allow("ftp://pages.test/file"));
  EXPECT_FALSE(allow("file:///etc/passwd"));
  EXPECT_FALSE(allow("https://user:secret@pages.test/"));
  EXPECT_FALSE(allow("javascript:alert(1)"));
}

TEST_F(PageReader, ACancelledCallerEndsTheReadAndItsPage) {
  auto handle = start();
  handle.cancel();
  executor.runUntilIdle();
  EXPECT_EQ(failure(handle), "cancelled");
  EXPECT_TRUE(page().stopped);
  // Nothing the page reports later reaches the read.
  page().events.finished();
  executor.advance(30s);
  EXPECT_EQ(page().scripts.size(), 0U);
}

TEST_F(PageReader, TheDeviceHostsStopEndsItsReads) {
  NativeDevicesPlatform platform;
  platform.pages = &engine;
  NativeDevices devices(executor, executor, {}, platform);
  auto read = [&] {
    return spawn(executor, devices.invoke("browser.read", {{"url", "https://pages.test/a"}}));
  };
  auto first = read();
  auto second = read();
  executor.runUntilIdle();
  ASSERT_EQ(engine.opened.size(), 2U);
  devices.stop();
  executor.runUntilIdle();
  EXPECT_EQ(failure(first), "cancelled");
  EXPECT_EQ(failure(second), "cancelled");
  EXPECT_TRUE(engine.opened[0]->stopped && engine.opened[1]->stopped);

  // A read that fails leaves nothing behind either; with no engine the
  // mode is refused.
  auto failing = read();
  executor.runUntilIdle();
  engine.opened.back()->events.failed("net::ERR_FAILED");
  executor.runUntilIdle();
  EXPECT_EQ(failure(failing), "net::ERR_FAILED");
  NativeDevices without(executor, executor, {}, {});
  auto refused = spawn(executor, without.invoke("browser.read", {{"url", "https://pages.test/a"}}));
  executor.runUntilIdle();
  EXPECT_EQ(failure(refused), "engine-native-unsupported");
}

}  // namespace
}  // namespace kw
