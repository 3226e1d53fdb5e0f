#pragma once

#include <filesystem>
#include <optional>

namespace kw {

// The user's configuration home: $XDG_CONFIG_HOME when it is an absolute
// path (the only form the desktop honours), else $HOME/.config; none
// without either. Given the two variables' values (null: unset).
std::optional<std::filesystem::path> userConfigHome(const char* xdgConfigHome, const char* home);

}  // namespace kw
