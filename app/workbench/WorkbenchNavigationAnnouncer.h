#pragma once

#include <functional>

#include "support/async/Liveness.h"
#include "support/base/ObserverList.h"

namespace kw {

class Executor;
class NativeWorkbenchNavigation;

// Tells the workbench's views that the navigation changed, once per batch of
// changes. The navigation speaks before it assigns, so a change is announced
// from a later turn of the main executor, when it has been made. A change the
// user asked for (a tab click) is made at once: `announcePending()` after it
// tells the views in the click's own turn, so the page shows before anything
// else queued on the executor runs, and the later turn then finds nothing to
// announce. Main executor only.
class WorkbenchNavigationAnnouncer {
 public:
  WorkbenchNavigationAnnouncer(const NativeWorkbenchNavigation& navigation, Executor& main,
                               std::function<void()> announce);
  WorkbenchNavigationAnnouncer(const WorkbenchNavigationAnnouncer&) = delete;
  WorkbenchNavigationAnnouncer& operator=(const WorkbenchNavigationAnnouncer&) = delete;

  // Announces now when a change is waiting for its turn; nothing otherwise.
  void announcePending();
  bool pending() const { return pending_; }

 private:
  Executor& main_;
  std::function<void()> announce_;
  bool pending_ = false;
  ObserverSubscription subscription_;
  Liveness liveness_;
};

}  // namespace kw
