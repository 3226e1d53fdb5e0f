#include "support/files/CanonicalPath.h"

#include <system_error>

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

}  // namespace

std::filesystem::path lexicalPath(const std::filesystem::path& path) {
  return withoutTrailingSeparator(absoluteOf(path).lexically_normal());
}

std::filesystem::path canonicalPath(const std::filesystem::path& path) {
  // Links first, then "..": "link/.." is the folder above the link's target.
  std::error_code error;
  std::filesystem::path resolved = std::filesystem::weakly_canonical(absoluteOf(path), error);
  if (error) return lexicalPath(path);
  return withoutTrailingSeparator(resolved.lexically_normal());
}

}  // namespace kw
