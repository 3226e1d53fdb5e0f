#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/PageReader.h"

namespace kw {

// The browser engine of "browser" page reads, opened from its module on
// the first read and kept for the life of the process: the module is
// opened at most once, and never closed (the engine cannot be unloaded).
// Until then the program runs none of the engine's threads. Main thread
// only, like the pages.
//
// A read fails with NativeError "browser_reader_missing" when the module
// is not there, "browser_reader_sandbox_unavailable" for a process of the
// superuser (the engine's sandbox refuses to run as root and then ends
// the whole process) unless the engine's sandbox has been turned off in
// its own environment variables, and "browser_reader_load_failed" when the
// module does not open or does not make its reader; the first outcome
// stands for every later read.
class NativeBrowserModule final : public platform::PageReader {
 public:
  // `file` is opened by its path, never searched for; `vet` judges every
  // connection of the pages.
  NativeBrowserModule(std::filesystem::path file, Vet vet);
  ~NativeBrowserModule() override;
  NativeBrowserModule(const NativeBrowserModule&) = delete;
  NativeBrowserModule& operator=(const NativeBrowserModule&) = delete;

  std::unique_ptr<platform::WebPage> open(platform::WebPage::Events events) override;
  // The engine is loaded.
  bool loaded() const noexcept { return engine_ != nullptr; }
  // Whether the engine can start: not as the superuser, unless
  // QTWEBENGINE_DISABLE_SANDBOX is set or QTWEBENGINE_CHROMIUM_FLAGS holds
  // "--no-sandbox" (null: unset).
  static bool engineCanStart(bool superuser, const char* disableSandbox, const char* chromiumFlags);

 private:
  void load();

  std::filesystem::path file_;
  Vet vet_;
  bool tried_ = false;
  std::optional<std::string> failure_;
  std::unique_ptr<platform::PageReader> engine_;
};

}  // namespace kw
