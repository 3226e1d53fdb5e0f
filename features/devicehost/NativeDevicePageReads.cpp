// "browser.read": the page a caller or the backend's device reads ask for,
// routed to its reader.

#include <exception>
#include <utility>

#include "backend/records/BackendDeviceReadTask.h"
#include "features/devicehost/NativeDevices.h"
#include "features/devicehost/NativeLightPageReader.h"
#include "features/devicehost/NativePageReader.h"
#include "support/base/UUID.h"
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
  if (chosen == "browser") {
    // A build without the browser engine refuses such reads like the
    // methods it does not serve.
    if (!platform_.pages) throw NativeError("engine-native-unsupported");
    auto reader = std::make_shared<NativePageReader>(main_, *platform_.pages);
    const std::string id = makeUUID();
    readers_.emplace(id, reader);
    std::exception_ptr failure;
    JSONValue page;
    try {
      auto reading = reader->read(*text);
      page = co_await reading;
    } catch (...) {
      failure = std::current_exception();
    }
    readers_.erase(id);
    if (failure) std::rethrow_exception(failure);
    co_return page;
  }

  NativeLightPageReader::Options options;
  options.http = platform_.pageHttp;
  options.worker = &worker_;
  if (platform_.resolver) options.vet = NativeLightPageReader::policy(*platform_.resolver);
  auto read = NativeLightPageReader::read(*text, std::move(options));
  co_return co_await read;
}

}  // namespace kw
