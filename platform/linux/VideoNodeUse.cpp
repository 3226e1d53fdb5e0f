#include "platform/linux/VideoNodeUse.h"

#include <unistd.h>

#include <set>
#include <string>
#include <system_error>

namespace kw::platform {
namespace {

bool allDigits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// The nodes by the paths a descriptor's link names: the folder's own name
// and, for a node reached through a symbolic link, the node it names.
std::set<std::string> videoNodes(const std::filesystem::path& folder) {
  std::set<std::string> nodes;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (!it->path().filename().string().starts_with("video")) continue;
    nodes.insert(it->path().string());
    std::error_code resolveError;
    const std::filesystem::path resolved = std::filesystem::canonical(it->path(), resolveError);
    if (!resolveError) nodes.insert(resolved.string());
  }
  return nodes;
}

}  // namespace

VideoNodeUse::VideoNodeUse(Roots roots, pid_t ownPID)
    : roots_(std::move(roots)), ownPID_(ownPID < 0 ? ::getpid() : ownPID) {}

VideoNodeUse::VideoNodeUse() : VideoNodeUse(Roots{}) {}

bool VideoNodeUse::inUse() {
  const std::set<std::string> nodes = videoNodes(roots_.devices);
  if (nodes.empty()) return false;
  std::error_code error;
  for (std::filesystem::directory_iterator it(roots_.processes, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!allDigits(name) || name == std::to_string(ownPID_)) continue;
    std::error_code fdError;
    for (std::filesystem::directory_iterator fd(it->path() / "fd", fdError), fdEnd; !fdError && fd != fdEnd;
         fd.increment(fdError)) {
      // Reading the link names the open file without touching it.
      char target[4096];
      const ssize_t length = ::readlink(fd->path().c_str(), target, sizeof target);
      if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) continue;
      if (nodes.contains(std::string(target, static_cast<std::size_t>(length)))) return true;
    }
  }
  return false;
}

}  // namespace kw::platform
