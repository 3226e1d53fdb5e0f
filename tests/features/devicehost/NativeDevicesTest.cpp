// The device host's entry and table on a manual executor, over the fake
// platform and a recording store.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "features/devicehost/NativeBrowserModule.h"
#include "features/devicehost/NativeDevices.h"
#include "platform/fake/FakeDesktop.h"
#include "platform/fake/FakeInputState.h"
#include "platform/fake/FakeLifecycle.h"
#include "platform/fake/FakeLoginItem.h"
#include "platform/fake/FakePermissions.h"
#include "platform/fake/FakePower.h"
#include "services/XdgAutostartLoginItem.h"
#include "support/async/CancellationError.h"
#include "support/async/ManualExecutor.h"
#include "support/async/Sleep.h"
#include "support/async/Spawn.h"
#include "support/base/NativeError.h"
#include "support/json/JSON.h"
#include "support/localization/Localization.h"
#include "tests/support/files/TemporaryFolder.h"

namespace kw {
namespace {

using namespace std::chrono_literals;
using Status = platform::LoginItem::Status;

struct Logged {
  std::string level;
  std::string event;
  JSONValue::Object fields;
};

class Devices : public ::testing::Test {
 protected:
  Devices() { NativeLocalization::setLanguage("en-US"); }
  ~Devices() override { NativeLocalization::setLanguage("zh-CN"); }

  NativeDevicesStore store() {
    NativeDevicesStore s;
    s.log = [this](std::string_view level, std::string_view event, JSONValue::Object fields) {
      logged.push_back({std::string(level), std::string(event), std::move(fields)});
    };
    s.patchSettings = [this](JSONValue::Object patch) -> Task<void> {
      patches.emplace_back(std::move(patch));
      co_return;
    };
    s.reportVoiceFailure = [this](std::exception_ptr) { ++voiceFailures; };
    s.reportPermission = [this](std::string_view permission, std::string_view status) {
      analytics.push_back(std::string(permission) + "=" + std::string(status));
    };
    return s;
  }

  NativeDevices& host(bool globalHotkey = true, platform::LoginItem* item = nullptr) {
    NativeDevicesPlatform p;
    p.permissions = &permissions;
    p.loginItem = item != nullptr ? item : &loginItem;
    p.input = &input;
    p.desktop = &desktop;
    p.power = &power;
    p.lifecycle = &lifecycle;
    p.globalHotkey = globalHotkey;
    p.preferredLanguages = [this] { return languages; };
    p.pages = pages;
    host_ = std::make_unique<NativeDevices>(executor, executor, store(), std::move(p));
    return *host_;
  }

  TaskHandle<JSONValue> start(const std::string& method, JSONValue::Object params = {}) {
    return spawn(executor, host_->invoke(method, std::move(params)));
  }

  JSONValue call(const std::string& method, JSONValue::Object params = {}) {
    auto handle = start(method, std::move(params));
    executor.runUntilIdle();
    return handle.get();
  }

  // The message of the call's NativeError, or "(no error)".
  std::string failure(const std::string& method, JSONValue::Object params = {}) {
    try {
      call(method, std::move(params));
    } catch (const NativeError& error) {
      return error.message();
    }
    return "(no error)";
  }

  std::vector<std::string> events() const {
    std::vector<std::string> out;
    for (const Logged& entry : logged) out.push_back(entry.event);
    return out;
  }

  ManualExecutor executor;
  platform::FakePermissions permissions;
  platform::FakeLoginItem loginItem;
  platform::FakeInputState input;
  platform::FakeDesktop desktop;
  platform::FakePower power;
  platform::FakeLifecycle lifecycle;
  std::vector<std::string> languages{"en-US"};
  platform::PageReader* pages = nullptr;
  std::unique_ptr<NativeDevices> host_;
  std::vector<Logged> logged;
  std::vector<JSONValue::Object> patches;
  std::vector<std::string> analytics;
  int voiceFailures = 0;
};

TEST_F(Devices, RefusedAndUnknownNamesFailWithTheirMessages) {
  host();
  const std::string unsupported = "engine-native-unsupported";
  const struct {
    const char* method;
    std::string message;
  } cases[] = {
      {"native.screen.capture", unsupported},
      {"native.screen.ocr", unsupported},
      {"device.capture.health", unsupported},
      {"activity.pause", unsupported},
      {"activity.ensureScheduled", unsupported},
      {"permissions.probe", unsupported},
      {"device.capture", unsupported},
      {"activity.capture", unsupported},
      {"voice.preview", unsupported},
      // A host method while the shell has set no hook, and names nobody
      // serves (letter case counts).
      {"window.showPet", "This device operation is unavailable: window.showPet"},
      {"Device.System", "This device operation is unavailable: Device.System"},
      {"app.update.check", "This device operation is unavailable: app.update.check"},
  };
  for (const auto& c : cases) EXPECT_EQ(failure(c.method), c.message) << c.method;
}

TEST_F(Devices, PageReadsCheckTheAddressAndModeBeforeTheirReader) {
  host();
  const std::string address = "Web addresses must use HTTP or HTTPS.";
  const std::string page = "https://pages.example/a";
  const struct {
    JSONValue::Object params;
    std::string message;
  } cases[] = {
      {{}, address},
      {{{"url", 5}}, address},
      {{{"url", "ftp://pages.example/a"}}, address},
      {{{"url", "https://user:pw@pages.example/a"}}, address},
      {{{"url", page}, {"mode", "fast"}}, address},
      // Without a resolver the address policy admits nothing.
      {{{"url", page}, {"mode", "light"}}, "invalid_device_read_url"},
      // A mode that is not text is the default, the browser engine, which
      // this build does not have.
      {{{"url", page}, {"mode", 5}}, "engine-native-unsupported"},
      {{{"url", page}}, "engine-native-unsupported"},
  };
  for (const auto& c : cases) EXPECT_EQ(failure("browser.read", c.params), c.message) << writeJSON(JSONValue(c.params));
}

TEST_F(Devices, ABrowserModuleThatIsMissingOrBrokenFailsItsReadsWithoutASecondTry) {
  kw::testing::TemporaryFolder folder;
  std::ofstream(folder / "text.so") << "not a library";
  Dl_info libc{};
  ASSERT_NE(::dladdr(reinterpret_cast<void*>(&::puts), &libc), 0);
  const JSONValue::Object read{{"url", "https://pages.example/a"}};
  const struct {
    std::filesystem::path file;
    const char* code;
  } cases[] = {
      // Opened by its path only, never searched for.
      {"libkelwick_browser.so", "browser_reader_missing"},
      {folder / "absent.so", "browser_reader_missing"},
      {folder / "text.so", "browser_reader_load_failed"},
      // A library, but not the engine's: it has no entry.
      {libc.dli_fname, "browser_reader_load_failed"},
  };
  // The superuser's test runs turn the engine's sandbox off.
  const bool disabled = NativeBrowserModule::engineCanStart(::geteuid() == 0, std::getenv("QTWEBENGINE_DISABLE_SANDBOX"),
                                                            std::getenv("QTWEBENGINE_CHROMIUM_FLAGS"));
  if (!disabled) ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
  for (const auto& c : cases) {
    NativeBrowserModule module(c.file, {});
    pages = &module;
    host();
    EXPECT_EQ(failure("browser.read", read), c.code) << c.file;
    EXPECT_FALSE(module.loaded());
    host_.reset();
  }

  // The first outcome stands: a file that appears later is not opened.
  NativeBrowserModule module(folder / "later.so", {});
  pages = &module;
  host();
  EXPECT_EQ(failure("browser.read", read), "browser_reader_missing");
  std::filesystem::copy_file(folder / "text.so", folder / "later.so");
  EXPECT_EQ(failure("browser.read", read), "browser_reader_missing");
  host_.reset();
}

TEST_F(Devices, TheBrowserEngineDoesNotStartForTheSuperuserWithItsSandbox) {
  // The engine's sandbox refuses the superuser and ends the whole process.
  const struct {
    bool superuser;
    const char* disableSandbox;
    const char* flags;
    bool starts;
  } cases[] = {
      {false, nullptr, nullptr, true},
      {true, nullptr, nullptr, false},
      {true, "", "--disable-gpu", false},
      {true, "1", nullptr, true},
      {true, nullptr, "--disable-gpu --no-sandbox", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NativeBrowserModule::engineCanStart(c.superuser, c.disableSandbox, c.flags), c.starts)
        << c.superuser << " " << (c.disableSandbox ? c.disableSandbox : "-") << " " << (c.flags ? c.flags : "-");
  }
  if (::geteuid() != 0) return;
  // As the superuser, a module that is there is not opened.
  ::unsetenv("QTWEBENGINE_DISABLE_SANDBOX");
  ::unsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  kw::testing::TemporaryFolder folder;
  std::ofstream(folder / "module.so") << "never opened";
  NativeBrowserModule module(folder / "module.so", {});
  pages = &module;
  host();
  EXPECT_EQ(failure("browser.read", {{"url", "https://pages.example/a"}}), "browser_reader_sandbox_unavailable");
  host_.reset();
}

TEST_F(Devices, HostMethodsGoToTheHookUnchangedAndTheRestIsAnsweredHere) {
  auto& devices = host();
  std::vector<std::string> hostCalls;
  devices.onHostCall = [&](std::string method, JSONValue::Object params) -> Task<JSONValue> {
    hostCalls.push_back(method + " " + JSONValue(params).readable());
    co_return JSONValue("from the shell");
  };
  int voiceStops = 0;
  devices.onVoiceStop = [&] { ++voiceStops; };

  EXPECT_EQ(call("window.showPet", {{"save", true}}), JSONValue("from the shell"));
  EXPECT_EQ(call("app.quit"), JSONValue("from the shell"));
  EXPECT_EQ(call("voice.stop"), JSONValue(true));
  EXPECT_EQ(voiceStops, 1);
  // The table's own answers never reach the hook.
  EXPECT_EQ(call("window.launchAtLogin.open"), JSONValue::object({{"ok", true}}));
  EXPECT_EQ(loginItem.settingsOpened, 1);
  call("device.system");
  EXPECT_EQ(hostCalls.size(), 2u);
  EXPECT_EQ(hostCalls[0], "window.showPet " + JSONValue::object({{"save", true}}).readable());
}

TEST_F(Devices, CapabilitiesListTheHostMethodsFirstWhetherOrNotTheHookIsSet) {
  host();
  const JSONValue answer = call("device.capabilities");
  const auto& methods = answer.list("methods");
  ASSERT_EQ(methods.size(), 29u);
  EXPECT_EQ(methods[0], JSONValue("window.showPet"));
  EXPECT_EQ(methods[21], JSONValue("app.relaunch"));
  const std::vector<std::string> device{"device.system",     "browser.read",     "native.screen.capture",
                                        "native.screen.ocr", "permissions.status", "app.openExternal",
                                        "app.reveal"};
  for (std::size_t i = 0; i < device.size(); ++i) EXPECT_EQ(methods[22 + i], JSONValue(device[i]));
  for (std::size_t i = 0; i < 22; ++i) EXPECT_EQ(methods[i], JSONValue(NativeDevices::hostMethods()[i]));
}

// The summarized methods log one folded record when fast and the full pair
// otherwise; every other method logs its start before it runs.
TEST_F(Devices, CallsAreTimedAndLoggedBySummaryOrInFull) {
  auto& devices = host();
  std::chrono::nanoseconds delay{};
  bool fail = false;
  devices.onHostCall = [&](std::string, JSONValue::Object) -> Task<JSONValue> {
    co_await sleep(delay);
    if (fail) throw NativeError("window_unavailable");
    co_return JSONValue(true);
  };
  using Events = std::vector<std::string>;
  const struct {
    const char* method;
    std::chrono::nanoseconds delay;
    bool fail;
    Events events;
    double durationMs;
  } cases[] = {
      {"window.state", 1000ms, false, {"device.summary"}, 1000},
      {"window.state", 1000500us, false, {"device.started", "device.completed"}, 1000.5},
      {"window.state", 3ms, true, {"device.started", "device.failed"}, 3},
      {"window.showPet", 2ms, false, {"device.started", "device.completed"}, 2},
      {"window.showPet", 0ms, true, {"device.started", "device.failed"}, 0},
  };
  for (const auto& c : cases) {
    logged.clear();
    delay = c.delay;
    fail = c.fail;
    auto handle = start(c.method);
    executor.runUntilIdle();
    // The start of an ordinary method is written before it runs.
    EXPECT_EQ(logged.empty(), NativeDevices::summarized(c.method)) << c.method;
    executor.advance(c.delay);
    ASSERT_TRUE(handle.isDone());
    EXPECT_EQ(events(), c.events) << c.method << " " << c.delay.count();
    const Logged& last = logged.back();
    EXPECT_EQ(last.fields.at("stage"), JSONValue(c.method));
    EXPECT_EQ(last.fields.at("durationMs").number(), c.durationMs);
    if (c.fail) {
      EXPECT_EQ(last.level, "error");
      EXPECT_EQ(last.fields.at("code"), JSONValue("device_execution_failed"));
      EXPECT_THROW(handle.get(), NativeError);
    }
  }
  EXPECT_EQ(voiceFailures, 0);
}

TEST_F(Devices, ACancelledCallIsLoggedAsCancelledLocallyAndRethrown) {
  auto& devices = host();
  devices.onHostCall = [&](std::string, JSONValue::Object) -> Task<JSONValue> {
    co_await sleep(5s);
    co_return JSONValue(true);
  };
  auto handle = start("window.previewMood");
  executor.runUntilIdle();
  handle.cancel();
  executor.runUntilIdle();
  EXPECT_THROW(handle.get(), CancellationError);
  ASSERT_EQ(events(), (std::vector<std::string>{"device.started", "device.failed"}));
  EXPECT_EQ(logged.back().fields.at("code"), JSONValue("cancelled_locally"));
}

TEST_F(Devices, OnlyFailedRecordingStartsAndStopsAreShownToTheUser) {
  host();
  permissions.grantedKinds.insert("microphone");
  // No profile is bound here: the start fails; a stop with nothing to stop
  // and a cancel answer.
  EXPECT_EQ(failure("voice.record.start"), "engine-profile-not-ready");
  EXPECT_EQ(call("voice.record.stop"), JSONValue());
  EXPECT_EQ(call("voice.record.cancel"), JSONValue(true));
  EXPECT_EQ(failure("permissions.probe"), "engine-native-unsupported");
  EXPECT_EQ(voiceFailures, 1);
}

TEST_F(Devices, LifecycleEventsReachTheHookOnTheMainExecutorUntilStopped) {
  auto& devices = host();
  std::vector<NativeDeviceLifecycleEvent> seen;
  devices.onLifecycle = [&](NativeDeviceLifecycleEvent event) { seen.push_back(event); };
  lifecycle.send("lock-screen");
  lifecycle.send("no-such-event");
  EXPECT_TRUE(seen.empty());  // not inside the source's own call
  executor.runUntilIdle();
  EXPECT_EQ(seen, std::vector<NativeDeviceLifecycleEvent>{NativeDeviceLifecycleEvent::lockScreen});

  // One already on its way when the host stops is dropped too.
  lifecycle.send("unlock-screen");
  devices.stop();
  devices.stop();
  EXPECT_TRUE(lifecycle.stopped);
  executor.runUntilIdle();
  EXPECT_EQ(seen.size(), 1u);
  // The methods stay callable.
  EXPECT_EQ(call("device.capabilities").list("methods").size(), 29u);
}

TEST_F(Devices, PermissionReportReadsEachStateAndReportsAnalytics) {
  const struct {
    bool hotkey;
    const char* microphone;
    const char* accessibility;
    JSONValue microphoneItem;
    JSONValue accessibilityItem;
  } cases[] = {
      {true, "not-determined", "granted", NativeDevices::permissionItem("microphone", "not-determined", true),
       NativeDevices::permissionItem("accessibility", "granted", false)},
      {true, "denied", "denied", NativeDevices::permissionItem("microphone", "denied", false),
       NativeDevices::permissionItem("accessibility", "denied", true)},
      {true, "something new", "denied", NativeDevices::permissionItem("microphone", "unknown", false),
       NativeDevices::permissionItem("accessibility", "denied", true)},
      // An edition without the global key needs no accessibility.
      {false, "restricted", "denied", NativeDevices::permissionItem("microphone", "restricted", false),
       NativeDevices::permissionItem("accessibility", "not-required", false)},
  };
  for (const auto& c : cases) {
    permissions.states = {{"screen", "granted"}, {"microphone", c.microphone}, {"accessibility", c.accessibility}};
    host(c.hotkey);
    const JSONValue report = call("permissions.get");
    EXPECT_EQ(*report.find("microphone"), c.microphoneItem) << c.microphone;
    EXPECT_EQ(*report.find("accessibility"), c.accessibilityItem) << c.accessibility;
    EXPECT_EQ(*report.find("items")->find("microphone"), c.microphoneItem);
    EXPECT_EQ(*report.find("screenRecording"), JSONValue(true));
  }
  const JSONValue item = NativeDevices::permissionItem("microphone", "denied", false);
  EXPECT_EQ(item, JSONValue::object({{"id", "microphone"},
                                     {"granted", false},
                                     {"status", "denied"},
                                     {"canPrompt", false},
                                     {"canOpenSettings", true},
                                     {"requiresRestart", false}}));
  // The last report: accessibility is reported as the system has it, in
  // every edition; the calendar was never asked for.
  EXPECT_EQ(std::vector<std::string>(analytics.end() - 4, analytics.end()),
            (std::vector<std::string>{"screen_recording=granted", "accessibility=denied", "microphone=denied",
                                      "calendar=denied"}));
}

TEST_F(Devices, PermissionIDsComeFromIdOrAMatchingKind) {
  const struct {
    JSONValue::Object params;
    std::optional<std::string> id;
  } cases[] = {
      {{{"kind", "screen"}}, "screen"},
      {{{"id", "microphone"}, {"kind", "microphone"}}, "microphone"},
      {{{"id", "screen"}, {"kind", "microphone"}}, std::nullopt},
      {{{"id", 5}, {"kind", "screen"}}, std::nullopt},
      {{{"id", "camera"}}, std::nullopt},
      {{{"id", "screen"}, {"kind", 1}}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    const std::string text = JSONValue(c.params).readable();
    if (c.id) {
      EXPECT_EQ(NativeDevices::permissionID(c.params), *c.id) << text;
    } else {
      EXPECT_THROW(NativeDevices::permissionID(c.params), NativeError) << text;
    }
  }
}

TEST_F(Devices, RequestingAndOpeningPermissions) {
  host();
  // Granted already: answered at once, nothing opened.
  permissions.states = {{"screen", "granted"}};
  EXPECT_TRUE(call("permissions.request", {{"id", "screen"}}).find("screenRecording")->boolean().value());
  EXPECT_TRUE(permissions.opened.empty());
  // Still not granted: the settings page opens, or the request fails.
  permissions.states = {{"screen", "denied"}};
  call("permissions.request", {{"id", "screen"}});
  EXPECT_EQ(permissions.opened, std::vector<std::string>{"screen"});
  permissions.settingsOpen = false;
  EXPECT_EQ(failure("permissions.request", {{"id", "screen"}}), "Could not open screen recording settings. Try again.");
  // Opening answers true whether or not a page opened.
  EXPECT_EQ(call("permissions.open", {{"kind", "microphone"}}), JSONValue(true));
  EXPECT_EQ(permissions.opened.back(), "microphone");
  EXPECT_EQ(failure("permissions.openSettings", {{"id", "camera"}}), "engine-native-unsupported");
  // A microphone request is answered by the fresh report.
  permissions.grantOnRequest = {"microphone"};
  const JSONValue report = call("permissions.request", {{"id", "microphone"}});
  EXPECT_EQ(report.find("microphone")->text("status", ""), "granted");

  // Without the global key accessibility is neither asked for nor opened.
  host(false);
  permissions.requested.clear();
  permissions.opened.clear();
  call("permissions.request", {{"id", "accessibility"}});
  EXPECT_EQ(call("permissions.open", {{"id", "accessibility"}}), JSONValue(true));
  EXPECT_TRUE(permissions.requested.empty());
  EXPECT_TRUE(permissions.opened.empty());
}

TEST_F(Devices, TheLoginItemSwitchFollowsTheSystemAndRecordsTheSetting) {
  host();
  const struct {
    JSONValue enabled;
    bool approval;
    JSONValue answer;
    bool setting;
  } cases[] = {
      {JSONValue(true), false, JSONValue::object({{"enabled", true}, {"requiresApproval", false}}), true},
      {JSONValue("yes"), false, JSONValue::object({{"enabled", false}, {"requiresApproval", false}}), false},
      {JSONValue(), false, JSONValue::object({{"enabled", false}, {"requiresApproval", false}}), false},
  };
  for (const auto& c : cases) {
    patches.clear();
    JSONValue::Object params;
    if (!c.enabled.isNull()) params["enabled"] = c.enabled;
    EXPECT_EQ(call("window.launchAtLogin", params), c.answer) << c.enabled.readable();
    ASSERT_EQ(patches.size(), 1u);
    EXPECT_EQ(patches[0].at("launchAtLogin"), JSONValue(c.setting));
  }

  // A system that asks for approval keeps the item off.
  struct ApprovalItem final : platform::LoginItem {
    Status current = Status::notRegistered;
    Status status() override { return current; }
    void registerItem() override { current = Status::requiresApproval; }
    void unregisterItem() override { current = Status::notRegistered; }
    void openSettings() override {}
  } approval;
  host(true, &approval);
  patches.clear();
  EXPECT_EQ(call("window.launchAtLogin", {{"enabled", true}}),
            JSONValue::object({{"enabled", false}, {"requiresApproval", true}}));
  EXPECT_EQ(patches.at(0).at("launchAtLogin"), JSONValue(false));
  EXPECT_EQ(call("window.launchAtLogin.status"), NativeDevices::loginItemStatus(Status::requiresApproval));
  EXPECT_EQ(NativeDevices::loginItemStatus(Status::requiresApproval).text("status", ""), "requires-approval");

  // A failed change passes through and leaves the setting alone.
  host();
  patches.clear();
  loginItem.failNext = std::runtime_error("read-only");
  EXPECT_THROW(call("window.launchAtLogin", {{"enabled", true}}), std::runtime_error);
  EXPECT_TRUE(patches.empty());
}

TEST_F(Devices, TheLoginItemSwitchWritesAndRemovesTheAutostartEntry) {
  kw::testing::TemporaryFolder config;
  const auto folder = XdgAutostartLoginItem::standardFolder(config.path().c_str(), "/nonexistent");
  ASSERT_TRUE(folder);
  XdgAutostartLoginItem item(*folder, "/usr/bin/kelwick");
  host(true, &item);
  EXPECT_EQ(call("window.launchAtLogin", {{"enabled", true}}), JSONValue::object({{"enabled", true}, {"requiresApproval", false}}));
  const std::string entry = kw::testing::readFile(config / "autostart" / "kelwick.desktop");
  EXPECT_NE(entry.find("\nExec=\"/usr/bin/kelwick\" --launch-at-login\n"), std::string::npos) << entry;
  EXPECT_EQ(call("window.launchAtLogin.status").text("status", ""), "enabled");
  EXPECT_EQ(call("permissions.status").find("loginItem")->flag("enabled", false), true);

  call("window.launchAtLogin", {{"enabled", false}});
  EXPECT_FALSE(std::filesystem::exists(config / "autostart" / "kelwick.desktop"));
  ASSERT_EQ(patches.size(), 2u);
  EXPECT_EQ(patches[0].at("launchAtLogin"), JSONValue(true));
  EXPECT_EQ(patches[1].at("launchAtLogin"), JSONValue(false));
}

TEST_F(Devices, SystemFactsReadTheBatteryOnceAMinuteAndTheRestEachTime) {
  auto& devices = host();
  double clock = 500;
  devices.batteryClock = [&] { return clock; };
  power.reading = {0.9, "battery"};
  input.input = executor.clock().uptimeSeconds() - 12;
  languages = {"zh-CN", "en-US"};

  const JSONValue first = call("device.system");
  EXPECT_EQ(first, JSONValue::object({{"batteryLevel", 0.9},
                                      {"batterySource", "battery"},
                                      {"systemIdleSec", 12.0},
                                      {"locale", "zh-CN"}}));
  power.reading = {1.0, "ac"};
  languages = {};
  input.input = executor.clock().uptimeSeconds() - 3;
  clock += 59;
  const JSONValue second = call("device.system");
  EXPECT_EQ(power.reads, 1);
  EXPECT_EQ(*second.find("batterySource"), JSONValue("battery"));
  EXPECT_EQ(*second.find("systemIdleSec"), JSONValue(3.0));
  EXPECT_EQ(*second.find("locale"), JSONValue("en-US"));

  clock += 1;  // 60 s after the reading
  EXPECT_EQ(*call("device.system").find("batterySource"), JSONValue("ac"));
  EXPECT_EQ(power.reads, 2);
  clock -= 10;  // a clock that went back
  call("device.system");
  EXPECT_EQ(power.reads, 3);

  power.reading = {};
  clock += 1000;
  EXPECT_EQ(*call("device.system").find("batteryLevel"), JSONValue());
  // Summarized: fast calls are folded.
  EXPECT_EQ(logged.back().event, "device.summary");
}

TEST_F(Devices, ExternalLinksOpenOnlyForWebAndMailSchemes) {
  host();
  const struct {
    JSONValue url;
    bool opens;
  } cases[] = {
      {JSONValue("HTTPS://example.com/a?b=c"), true},
      {JSONValue("http://example.com"), true},
      {JSONValue("mailto:someone@example.com"), true},
      {JSONValue("file:///etc/passwd"), false},
      {JSONValue("javascript:alert(1)"), false},
      {JSONValue("not a link"), false},
      {JSONValue("https://example.com/a b"), false},
      {JSONValue("//example.com"), false},
      {JSONValue("https:"), false},
      {JSONValue(5), false},
      {JSONValue(), false},
  };
  for (const auto& c : cases) {
    JSONValue::Object params;
    if (!c.url.isNull()) params["url"] = c.url;
    const auto before = desktop.opened().size();
    if (c.opens) {
      EXPECT_EQ(call("app.openExternal", params), JSONValue::object({{"ok", true}})) << c.url.readable();
      ASSERT_EQ(desktop.opened().size(), before + 1);
      EXPECT_EQ(desktop.opened().back(), *c.url.string());
    } else {
      EXPECT_EQ(failure("app.openExternal", params), "Invalid external link.") << c.url.readable();
      EXPECT_EQ(desktop.opened().size(), before);
    }
  }
  // No application took it: an answer, not an error.
  desktop.accepts = false;
  EXPECT_EQ(call("app.openExternal", {{"url", "https://example.com"}}), JSONValue::object({{"ok", false}}));
}

TEST_F(Devices, RevealShowsWhatExistsAndRefusesTheRest) {
  host();
  kw::testing::TemporaryFolder folder;
  EXPECT_EQ(call("app.reveal", {{"path", folder.path().string()}}), JSONValue::object({{"ok", true}}));
  EXPECT_EQ(desktop.revealed(), std::vector<std::filesystem::path>{folder.path()});
  for (const JSONValue& path : {JSONValue((folder / "missing").string()), JSONValue(3), JSONValue("")}) {
    EXPECT_EQ(failure("app.reveal", {{"path", path}}), "Local file not found.") << path.readable();
  }
  EXPECT_EQ(desktop.revealed().size(), 1u);
}

}  // namespace
}  // namespace kw
