#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string_view>

#include "store/NativePageCommands.h"
#include "support/base/ObserverList.h"
#include "support/json/JSONValue.h"

namespace kw {

// What the review window reads of the store at one moment. A plain copy, so
// the view compares one reading with the next.
struct NativeReviewReading {
  // The settings' "timeZone" member as it stands (null when missing).
  JSONValue timeZone;
  std::int64_t dataGeneration = 0;
  // The latest activity revision while the data source is connected.
  std::optional<std::int64_t> activityRevision;
  // Raised each time the review window is shown or brought to the front.
  std::int64_t reviewOpenRevision = 0;

  friend bool operator==(const NativeReviewReading&, const NativeReviewReading&) = default;
};

// The store as the review view sees it: one reading and its will-change
// signal, the page commands ("activity.review" runs through them) and the
// failure record a view writes. The store implements it; tests drive the
// view with a fake. Main executor only.
class NativeReviewStore {
 public:
  virtual ~NativeReviewStore() = default;

  virtual NativeReviewReading reviewReading() const = 0;
  // Sent before any field of the reading changes.
  [[nodiscard]] virtual ObserverSubscription onReviewWillChange(std::function<void()> observer) = 0;
  virtual NativePageCommands& pageCommands() = 0;
  // Writes one failure line (level, event, the error's failure code, stage)
  // to the store's runtime log and takes the crash-report path. Never fails.
  virtual void recordFailure(std::string_view level, std::string_view event, const std::exception_ptr& error,
                             std::string_view stage) = 0;
};

}  // namespace kw
