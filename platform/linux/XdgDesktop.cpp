#include "platform/linux/XdgDesktop.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <vector>

extern char** environ;

namespace kw::platform {

XdgDesktop::XdgDesktop(std::function<void(const std::filesystem::path&)> reveal, std::string opener)
    : reveal_(std::move(reveal)), opener_(std::move(opener)) {}

bool XdgDesktop::openLink(const std::string& url) {
  std::string program = opener_;
  std::string link = url;
  std::vector<char*> argv{program.data(), link.data(), nullptr};
  pid_t pid = -1;
  if (::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void XdgDesktop::reveal(const std::filesystem::path& path) {
  if (reveal_) reveal_(path);
}

}  // namespace kw::platform
