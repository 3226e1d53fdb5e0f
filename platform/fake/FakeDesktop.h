#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Desktop.h"

namespace kw::platform {

// Records what the program opened and revealed; links are accepted unless
// the test says otherwise.
class FakeDesktop final : public Desktop {
 public:
  bool accepts = true;

  bool openLink(const std::string& url) override {
    std::lock_guard lock(mutex_);
    opened_.push_back(url);
    return accepts;
  }
  void reveal(const std::filesystem::path& path) override {
    std::lock_guard lock(mutex_);
    revealed_.push_back(path);
  }
  std::vector<std::string> opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
  }
  std::vector<std::filesystem::path> revealed() const {
    std::lock_guard lock(mutex_);
    return revealed_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> opened_;
  std::vector<std::filesystem::path> revealed_;
};

}  // namespace kw::platform
