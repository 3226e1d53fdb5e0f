#include "support/files/PrivateDirectories.h"

#include <sys/stat.h>

#include <cerrno>

namespace kw {

void createPrivateDirectories(const std::filesystem::path& folder, std::error_code& error) {
  error.clear();
  if (folder.empty()) return;
  // The common case, on every log append: the folder is already there.
  struct stat existing {};
  if (::stat(folder.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) return;
  std::filesystem::path partial;
  for (const auto& component : folder.lexically_normal()) {
    partial /= component;
    if (component.empty() || component == "/" || component == "." || component == "..") continue;
    if (::mkdir(partial.c_str(), 0700) == 0) continue;
    if (errno != EEXIST) {
      error = std::error_code(errno, std::generic_category());
      return;
    }
    struct stat st {};
    if (::stat(partial.c_str(), &st) != 0) {
      error = std::error_code(errno, std::generic_category());
      return;
    }
    if (!S_ISDIR(st.st_mode)) {
      error = std::make_error_code(std::errc::not_a_directory);
      return;
    }
  }
}

void createPrivateDirectories(const std::filesystem::path& folder) {
  std::error_code error;
  createPrivateDirectories(folder, error);
  if (error) throw std::system_error(error, "create folder " + folder.string());
}

}  // namespace kw
