#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/NativePageCommands.h"
#include "store/navigation/NativeWorkbenchNavigation.h"
#include "support/async/Task.h"
#include "support/base/ObserverList.h"
#include "support/json/JSONValue.h"

namespace kw {

// What the detail pages (the detail stack, the matter and record pages, the
// correction receipt) read of the store at one moment. A plain copy, so a
// model compares one reading with the next.
struct NativeDetailReading {
  bool isConnected = false;
  // The workbench window is on screen.
  bool workspaceVisible = false;
  std::int64_t dataGeneration = 0;
  // The failure code the window's banners show, if any.
  std::optional<std::string> error;

  friend bool operator==(const NativeDetailReading&, const NativeDetailReading&) = default;
};

// The store as the detail pages see it: one reading and its will-change
// signal (the navigation model has its own), the page commands, the
// navigation, the chat reference a page attaches, the failure report a page
// writes itself, and the journaled undo of an activity correction. The store
// implements it; tests drive the models with a fake. Main executor only.
class NativeDetailStore {
 public:
  virtual ~NativeDetailStore() = default;

  virtual NativeDetailReading detailReading() const = 0;
  // Sent before any field of the reading changes.
  [[nodiscard]] virtual ObserverSubscription onDetailWillChange(std::function<void()> observer) = 0;
  virtual NativePageCommands& pageCommands() = 0;
  virtual NativeWorkbenchNavigation& workbenchNavigation() = 0;

  // Quotes some context in the next chat message, empties the detail stack
  // and shows the chat with its composer focused. Ignored while a detail
  // page is busy.
  virtual void attachChatReference(std::string title, std::string summary, std::vector<std::string> sourceIDs) = 0;
  // Writes one failure line (level, event, the error's failure code, stage)
  // to the store's runtime log and takes the crash-report path. Never fails.
  virtual void recordFailure(std::string_view level, std::string_view event, const std::exception_ptr& error,
                             std::string_view stage) = 0;
  // Undoes one activity correction under its crash-safe journal: the
  // backend's answer, or none while an undo of the same correction runs or
  // when recovering finds nothing unfinished. Throws the backend's failure
  // ("backend_unavailable" while not connected) or a cancellation.
  virtual Task<std::optional<JSONValue>> undoActivityCorrection(std::string token, bool recovering) = 0;
};

}  // namespace kw
