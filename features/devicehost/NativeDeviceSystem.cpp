// The device host's small methods: system facts, capabilities, opening a
// link and revealing a file.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "features/devicehost/NativeDevices.h"
#include "support/async/OnWorker.h"
#include "support/base/NativeError.h"
#include "support/localization/Localization.h"

namespace kw {

namespace {

// The scheme of an absolute link (RFC 3986: a letter, then letters,
// digits, "+", "-" or "."), lower-cased; none when the text is no link a
// desktop could open: no scheme, nothing after it, or a space or control
// byte anywhere.
std::optional<std::string> linkScheme(const std::string& text) {
  for (const unsigned char byte : text) {
    if (byte <= 0x20 || byte == 0x7f) return std::nullopt;
  }
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return std::nullopt;
  std::string scheme;
  for (std::size_t i = 0; i < colon; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const bool allowed = std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.'));
    if (!allowed) return std::nullopt;
    scheme += static_cast<char>(std::tolower(c));
  }
  return scheme;
}

JSONValue okAnswer(bool ok) { return JSONValue::object({{"ok", ok}}); }

}  // namespace

JSONValue NativeDevices::systemFacts() {
  const Reading battery = cachedBattery();
  double idle = 0;
  if (platform_.input) idle = std::max(0.0, uptime() - platform_.input->lastInputUptime());
  const std::vector<std::string> languages =
      platform_.preferredLanguages ? platform_.preferredLanguages() : NativeLocalization::systemPreferredLanguages();
  return JSONValue::object({{"batteryLevel", battery.level ? JSONValue(*battery.level) : JSONValue()},
                            {"batterySource", battery.source},
                            {"systemIdleSec", idle},
                            {"locale", languages.empty() ? std::string("en-US") : languages.front()}});
}

JSONValue NativeDevices::capabilities() {
  JSONValue::Array methods;
  for (const std::string& name : hostMethods()) methods.emplace_back(name);
  for (const char* name : {"device.system", "browser.read", "native.screen.capture", "native.screen.ocr",
                           "permissions.status", "app.openExternal", "app.reveal"}) {
    methods.emplace_back(name);
  }
  return JSONValue::object({{"methods", JSONValue(std::move(methods))}});
}

Task<JSONValue> NativeDevices::openExternal(Params params) {
  const auto member = params.find("url");
  const std::string* url = member != params.end() ? member->second.string() : nullptr;
  const auto scheme = url != nullptr ? linkScheme(*url) : std::nullopt;
  if (!scheme || (*scheme != "https" && *scheme != "http" && *scheme != "mailto")) {
    throw NativeError(L("外部链接无效。"));
  }
  // The opener waits for the application to take the link: off the main
  // thread. Declined by every application is no error.
  platform::Desktop* desktop = platform_.desktop;
  std::string link = *url;
  auto opening = onWorker([desktop, link] { return desktop != nullptr && desktop->openLink(link); }, worker_);
  const bool ok = co_await opening;
  co_return okAnswer(ok);
}

JSONValue NativeDevices::reveal(const Params& params) {
  const auto member = params.find("path");
  const std::string* path = member != params.end() ? member->second.string() : nullptr;
  std::error_code error;
  if (path == nullptr || path->empty() || !std::filesystem::exists(*path, error)) {
    throw NativeError(L("本地文件不存在。"));
  }
  if (platform_.desktop) platform_.desktop->reveal(*path);
  return okAnswer(true);
}

NativeDevices::Reading NativeDevices::cachedBattery(const std::function<Reading()>& read) {
  const double now = batteryClock ? batteryClock() : uptime();
  // A clock that went back (a replaced one) is no proof the reading is
  // fresh.
  if (batteryCache_ && now >= batteryCache_->takenAt && now - batteryCache_->takenAt < 60) {
    return batteryCache_->reading;
  }
  Reading reading;
  if (read) {
    reading = read();
  } else if (platform_.power) {
    reading = platform_.power->read();
  }
  batteryCache_ = BatteryCache{now, reading};
  return reading;
}

}  // namespace kw
