// "browser.read": the page a caller or the backend's device reads ask for,
// routed to its reader.

#include <utility>

#include "backend/records/BackendDeviceReadTask.h"
#include "features/devicehost/NativeDevices.h"
#include "features/devicehost/NativeLightPageReader.h"
#include "support/base/NativeError.h"
#include "support/localization/Localization.h"

namespace kw {

Task<JSONValue> NativeDevices::readPage(Params params) {
  auto addressError = [] { return NativeError(L("网页地址必须使用 HTTP 或 HTTPS。")); };
  auto url = params.find("url");
  const std::string* text = url != params.end() ? url->second.string() : nullptr;
  if (!text || !BackendDeviceReadTask::validURL(*text)) throw addressError();
  auto mode = params.find("mode");
  const std::string* named = mode != params.end() ? mode->second.string() : nullptr;
  const std::string chosen = named ? *named : "browser";
  if (chosen != "light" && chosen != "browser") throw addressError();
  // The full browser engine is not part of this desktop build: such reads
  // are refused like the methods it does not serve.
  if (chosen == "browser") throw NativeError("engine-native-unsupported");

  NativeLightPageReader::Options options;
  options.http = platform_.pageHttp;
  options.worker = &worker_;
  if (platform_.resolver) options.vet = NativeLightPageReader::policy(*platform_.resolver);
  auto read = NativeLightPageReader::read(*text, std::move(options));
  co_return co_await read;
}

}  // namespace kw
