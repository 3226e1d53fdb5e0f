#include "support/files/CanonicalPath.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string_view>
#include <system_error>

#include "support/files/UniqueFd.h"

namespace kw {

namespace {

// "/a/b/" and "/a/b" name one folder; keep the root's own separator.
std::filesystem::path withoutTrailingSeparator(std::filesystem::path path) {
  if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
  return path;
}

std::filesystem::path absoluteOf(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute;
}

// The path of an existing file or folder as the kernel names the object it
// opened: every link resolved in one walk, where resolving component by
// component costs a look at each. None when nothing can be opened there
// (the slow way then resolves what exists), without /proc, or when the
// object was removed meanwhile.
std::optional<std::filesystem::path> openedPath(const std::filesystem::path& path) {
  const UniqueFd opened(::open(path.c_str(), O_PATH | O_CLOEXEC));
  if (!opened) return std::nullopt;
  char link[32];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", opened.get());
  char target[PATH_MAX];
  const ssize_t length = ::readlink(link, target, sizeof target);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target || target[0] != '/') return std::nullopt;
  const std::string_view text(target, static_cast<std::size_t>(length));
  if (text.ends_with(" (deleted)")) return std::nullopt;
  return std::filesystem::path(text);
}

}  // namespace

std::filesystem::path lexicalPath(const std::filesystem::path& path) {
  return withoutTrailingSeparator(absoluteOf(path).lexically_normal());
}

std::filesystem::path canonicalPath(const std::filesystem::path& path) {
  // Links first, then "..": "link/.." is the folder above the link's target.
  if (std::optional<std::filesystem::path> opened = openedPath(path)) return withoutTrailingSeparator(*opened);
  std::error_code error;
  std::filesystem::path resolved = std::filesystem::weakly_canonical(absoluteOf(path), error);
  if (error) return lexicalPath(path);
  return withoutTrailingSeparator(resolved.lexically_normal());
}

}  // namespace kw
