#pragma once

#include <optional>

#include "services/NativeSingleInstance.h"

namespace kw {

// Holds back the requests of later launches until the workbench is ready: a
// show that comes too early is remembered, a quiet launch needs nothing, and
// a quit is always acted on.
struct NativeStartupRequests {
  using Request = NativeSingleInstance::Request;

  bool pendingShow = false;

  std::optional<Request> receive(Request request, bool workspaceReady);
};

}  // namespace kw
