#include "features/devicehost/NativeBrowserModule.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <system_error>
#include <utility>

#include "support/base/NativeError.h"

namespace kw {

NativeBrowserModule::NativeBrowserModule(std::filesystem::path file, Vet vet)
    : file_(std::move(file)), vet_(std::move(vet)) {}

NativeBrowserModule::~NativeBrowserModule() = default;

std::unique_ptr<platform::WebPage> NativeBrowserModule::open(platform::WebPage::Events events) {
  if (!tried_) {
    tried_ = true;
    try {
      load();
    } catch (const NativeError& error) {
      failure_ = error.message();
    }
  }
  if (!engine_) throw NativeError(failure_.value_or("browser_reader_load_failed"));
  return engine_->open(std::move(events));
}

bool NativeBrowserModule::engineCanStart(bool superuser, const char* disableSandbox, const char* chromiumFlags) {
  if (!superuser) return true;
  if (disableSandbox != nullptr && *disableSandbox != '\0') return true;
  return chromiumFlags != nullptr && std::string_view(chromiumFlags).find("--no-sandbox") != std::string_view::npos;
}

void NativeBrowserModule::load() {
  std::error_code error;
  if (!file_.is_absolute() || !std::filesystem::is_regular_file(file_, error)) {
    throw NativeError("browser_reader_missing");
  }
  if (!engineCanStart(::geteuid() == 0, std::getenv("QTWEBENGINE_DISABLE_SANDBOX"),
                      std::getenv("QTWEBENGINE_CHROMIUM_FLAGS"))) {
    throw NativeError("browser_reader_sandbox_unavailable");
  }
  // Kept open for the life of the process: the engine registers itself
  // with Qt and starts processes and threads that outlive any reader.
  void* library = ::dlopen(file_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) throw NativeError("browser_reader_load_failed");
  auto make = reinterpret_cast<platform::MakePageReader>(::dlsym(library, platform::pageReaderEntry));
  std::unique_ptr<platform::PageReader> engine;
  try {
    if (make) engine.reset(make(vet_));
  } catch (...) {
    engine.reset();
  }
  if (!engine) throw NativeError("browser_reader_load_failed");
  engine_ = std::move(engine);
}

}  // namespace kw
