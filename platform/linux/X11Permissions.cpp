#include "platform/linux/X11Permissions.h"

namespace kw::platform {

bool X11Permissions::granted(std::string_view kind) {
  return kind == "screen" || kind == "accessibility" || kind == "microphone" || kind == "calendar";
}

std::string X11Permissions::state(std::string_view kind) { return granted(kind) ? "granted" : "unknown"; }

}  // namespace kw::platform
