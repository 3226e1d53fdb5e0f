#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "platform/PageReader.h"
#include "support/async/Executor.h"
#include "support/async/Liveness.h"
#include "support/async/NativeAsyncResult.h"
#include "support/async/Spawn.h"
#include "support/async/Task.h"
#include "support/json/JSONValue.h"

namespace kw {

// Reads one page in a browser engine for a "browser" device read: loads
// it, lets its scripts run, and answers the rendered document's HTML once
// the page has stayed put for 1.2 seconds after its last load (a script or
// meta redirect within that time supersedes the earlier load), within 20
// seconds in all. Every address the page's main frame goes to passes the
// device-read address rule. One object serves one read; confined to the
// main executor.
//
// Failures are NativeErrors without a code: the interface's sentences for
// a time-out, content that is missing, empty or over 262,144 bytes, and
// an engine process that ended; a failed load gives the engine's own
// description.
class NativePageReader {
 public:
  static constexpr std::size_t mostHTMLBytes = 262'144;
  static constexpr double deadlineSeconds = 20;
  static constexpr double extractionDelaySeconds = 1.2;
  // Slices the document in the page, so at most 1,500,000 UTF-16 units
  // cross over whatever its size.
  static constexpr const char* extractionScript =
      "document.documentElement ? document.documentElement.outerHTML.slice(0,1500000) : ''";

  NativePageReader(Executor& main, platform::PageReader& engine);
  ~NativePageReader();
  NativePageReader(const NativePageReader&) = delete;
  NativePageReader& operator=(const NativePageReader&) = delete;

  // {"html", "finalUrl"}. A cancelled caller ends it with a cancellation.
  Task<JSONValue> read(std::string url);
  // Ends a read under way with a cancellation and lets its page go (the
  // device host's stop).
  void cancel();

 private:
  using Result = NativeAsyncResult<JSONValue>;

  void finish(std::exception_ptr error);
  void cancelNavigation();
  void loadFinished();
  Task<void> watchdog();
  Task<void> extract();

  Executor& main_;
  platform::PageReader& engine_;
  std::shared_ptr<Result> result_ = std::make_shared<Result>();
  std::unique_ptr<platform::WebPage> page_;
  std::optional<TaskHandle<void>> deadline_;
  std::optional<TaskHandle<void>> extraction_;
  Liveness alive_;
};

}  // namespace kw
