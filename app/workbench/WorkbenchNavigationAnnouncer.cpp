#include "app/workbench/WorkbenchNavigationAnnouncer.h"

#include "store/navigation/NativeWorkbenchNavigation.h"
#include "support/async/Executor.h"

namespace kw {

WorkbenchNavigationAnnouncer::WorkbenchNavigationAnnouncer(const NativeWorkbenchNavigation& navigation,
                                                           Executor& main, std::function<void()> announce)
    : main_(main), announce_(std::move(announce)) {
  subscription_ = navigation.onWillChange([this] {
    if (pending_) return;
    pending_ = true;
    main_.post([this, alive = liveness_.token()] {
      if (alive) announcePending();
    });
  });
}

void WorkbenchNavigationAnnouncer::announcePending() {
  if (!pending_) return;
  pending_ = false;
  announce_();
}

}  // namespace kw
