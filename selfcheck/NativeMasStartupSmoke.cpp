#include "selfcheck/NativeMasStartupSmoke.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <system_error>

#include "selfcheck/NativeSmokeReport.h"
#include "support/async/CancellationError.h"
#include "support/async/Sleep.h"
#include "support/base/NativeError.h"
#include "support/files/AtomicWrite.h"
#include "support/json/JSON.h"
#include "support/localization/Localization.h"

namespace kw {

namespace {

using namespace std::chrono_literals;

std::string describe(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const NativeError& native) {
    return native.message();
  } catch (const std::exception& other) {
    return other.what();
  } catch (...) {
    return "unknown error";
  }
}

std::filesystem::path standardized(const std::filesystem::path& path) {
  std::filesystem::path normal = path.lexically_normal();
  if (!normal.has_filename() && normal.has_parent_path() && normal != normal.root_path()) normal = normal.parent_path();
  return normal;
}

}  // namespace

bool NativeMasStartupSmoke::install(const std::vector<std::string>& arguments, const std::filesystem::path& profile,
                                    const std::optional<std::string>& bundleIdentifier,
                                    const std::filesystem::path& officialArea) {
  if (std::find(arguments.begin(), arguments.end(), flag) == arguments.end()) return false;
  const std::filesystem::path folder = standardized(profile);
  std::error_code error;
  const bool present = std::filesystem::exists(std::filesystem::symlink_status(folder, error));
  if (!bundleIdentifier || *bundleIdentifier != smoke::candidateIdentifier ||
      folder.parent_path() != standardized(officialArea) || !folder.filename().string().starts_with(smoke::appSmokeProfilePrefix) ||
      present || (error && error != std::errc::no_such_file_or_directory)) {
    throw NativeError("mas_smoke_requires_fresh_candidate_profile");
  }
  return true;
}

Task<void> NativeMasStartupSmoke::run(NativeStartupSmokeHost& host, std::filesystem::path profile) {
  JSONValue::Object report{{"ok", JSONValue(false)},
                           {"scope", JSONValue("startup-and-official-entry")},
                           {"bundleIdentifier", JSONValue(host.bundleIdentifier().value_or(""))},
                           {"firstScreen", JSONValue(false)},
                           {"officialEntry", JSONValue(false)}};
  host.enableAccessibility();
  const std::filesystem::path folder = profile / "startup-smoke";
  std::optional<std::string> failure;
  std::error_code made;
  std::filesystem::create_directories(folder, made);
  if (made) failure = made.message();

  bool pressed = false;
  bool ok = false;
  for (int poll = 0; poll < polls && !failure && !ok; ++poll) {
    std::exception_ptr interrupted;
    try {
      co_await sleep(100ms);
    } catch (const CancellationError&) {
      interrupted = std::current_exception();
    }
    if (interrupted) {
      failure = describe(interrupted);
      break;
    }
    // The e-mail field's label in the interface language of this moment.
    const std::string emailLabel = L("邮箱地址");
    for (const NativeStartupSmokeHost::Window window : host.shownWindows()) {
      if (pressed) {
        if (!host.contains(window, NativeStartupSmokeHost::Key::label, emailLabel)) continue;
        failure = host.snapshot(window, folder / "official-entry.png");
        if (failure) break;
        report["officialEntry"] = JSONValue(true);
        report["ok"] = JSONValue(true);
        ok = true;
        break;
      }
      if (!host.contains(window, NativeStartupSmokeHost::Key::identifier, startIdentifier)) continue;
      failure = host.snapshot(window, folder / "first-screen.png");
      if (failure) break;
      report["firstScreen"] = JSONValue(true);
      if (!host.press(window, startIdentifier)) {
        failure = "mas_smoke_start_rejected";
        break;
      }
      pressed = true;
    }
  }
  if (!ok && !failure) failure = "mas_smoke_ui_timeout";
  if (failure) report["error"] = JSONValue(*failure);
  JSONWriteOptions pretty;
  pretty.pretty = true;
  try {
    atomicWrite(folder / "startup.json", writeJSON(JSONValue(std::move(report)), pretty));
  } catch (const std::exception&) {
    // The folder may not exist; the quit follows all the same.
  }
  host.restoreAccessibility();
  host.terminate();
}

}  // namespace kw
