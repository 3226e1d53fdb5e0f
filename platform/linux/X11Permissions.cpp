#include "platform/linux/X11Permissions.h"

namespace kw::platform {

bool X11Permissions::granted(std::string_view kind) { return kind == "screen" || kind == "accessibility"; }

}  // namespace kw::platform
