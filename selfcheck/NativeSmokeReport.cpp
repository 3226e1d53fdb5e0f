#include "selfcheck/NativeSmokeReport.h"

#include <algorithm>
#include <fstream>
#include <system_error>

#include "backend/failure/BackendFailure.h"
#include "selfcheck/NativeSelfCheckHost.h"
#include "support/async/CancellationError.h"
#include "support/async/Sleep.h"
#include "support/base/CaughtError.h"
#include "support/base/NativeError.h"
#include "support/json/JSON.h"

namespace kw {

NativeSmokeSwitches NativeSmokeSwitches::read(const std::vector<std::string>& arguments) {
  const auto has = [&arguments](std::string_view name) {
    return std::find(arguments.begin(), arguments.end(), name) != arguments.end();
  };
  NativeSmokeSwitches switches;
  switches.exitAfterSmoke = has("--exit-after-smoke");
  switches.sharedScope = has("--shared-scope-smoke");
  switches.sharedPreview = has("--shared-preview-smoke");
  switches.gridControls = has("--grid-controls-smoke");
  switches.systemCapture = has("--smoke-system-capture");
  return switches;
}

namespace smoke {

std::string errorText(const std::exception_ptr& error) {
  return readCaught<std::exception>(error,
                                    [](const std::exception& caught) -> std::string {
                                      if (const auto* native = dynamic_cast<const NativeError*>(&caught)) {
                                        return native->errorDescription();
                                      }
                                      if (const auto* failure = dynamic_cast<const BackendFailure*>(&caught)) {
                                        return failure->errorDescription();
                                      }
                                      return caught.what();
                                    })
      .value_or("unknown error");
}

std::optional<JSONValue> plain(const JSONValue& value) {
  if (value.isObject() || value.isArray()) return value;
  return std::nullopt;
}

namespace {

std::filesystem::path withoutTrailingSeparator(const std::filesystem::path& folder) {
  std::filesystem::path path = folder.lexically_normal();
  if (!path.has_filename() && path.has_parent_path() && path != path.root_path()) path = path.parent_path();
  return path;
}

}  // namespace

std::string folderName(const std::filesystem::path& folder) {
  return withoutTrailingSeparator(folder).filename().string();
}

std::string parentFolderName(const std::filesystem::path& folder) {
  return withoutTrailingSeparator(folder).parent_path().filename().string();
}

void makeFolder(const std::filesystem::path& folder) {
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
}

bool writeFile(const std::filesystem::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out);
}

std::optional<std::string> serialise(const Report& report) {
  try {
    JSONWriteOptions options;
    options.pretty = true;
    return writeJSON(JSONValue(report), options);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void finish(NativeSelfCheckHost& host, const Report& report, const std::filesystem::path& folder, bool exitAfterSmoke) {
  if (const auto bytes = serialise(report)) writeFile(folder / "smoke.json", *bytes);
  if (exitAfterSmoke) host.terminate();
}

Task<void> pause(Clock::Duration duration) {
  try {
    auto sleeping = sleep(duration);
    co_await sleeping;
  } catch (const CancellationError&) {
  }
}

}  // namespace smoke
}  // namespace kw
