#include "services/NativeStartupRequests.h"

namespace kw {

std::optional<NativeStartupRequests::Request> NativeStartupRequests::receive(Request request, bool workspaceReady) {
  switch (request) {
    case Request::show:
      if (workspaceReady) return Request::show;
      pendingShow = true;
      return std::nullopt;
    case Request::quiet:
      return std::nullopt;
    case Request::quit:
      return Request::quit;
  }
  return std::nullopt;
}

}  // namespace kw
