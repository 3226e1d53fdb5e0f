#pragma once

#include <fcntl.h>

#include <cerrno>
#include <cstddef>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/files/FileCalls.h"

namespace kw::testing {

// The real file calls, remembered in order and failed on request: a disk
// that breaks at a chosen step. The calls are named "open file", "write",
// "fsync file", "close file" and "rename", with "folder" in place of "file"
// for a folder's descriptor. A failed call does nothing, except that a
// failed close has still closed (as on Linux). Safe to use from the log's
// queue while the test thread reads it.
class FaultyFileCalls : public FileCalls {
 public:
  // Fails the call at this position of the sequence (0: the first call).
  void failAt(std::size_t index, int error) {
    std::lock_guard lock(mutex_);
    failAt_ = index;
    error_ = error;
  }
  // Fails every call with one of these names until healed.
  void failWhileNamed(std::set<std::string> names, int error) {
    std::lock_guard lock(mutex_);
    failing_ = std::move(names);
    error_ = error;
  }
  void heal() {
    std::lock_guard lock(mutex_);
    failAt_.reset();
    failing_.clear();
  }
  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

  int openat(int dirFd, const char* name, int flags, mode_t mode) override {
    const bool folder = (flags & O_DIRECTORY) != 0;
    if (fails(folder ? "open folder" : "open file")) return -1;
    const int fd = FileCalls::openat(dirFd, name, flags, mode);
    if (fd >= 0 && folder) {
      std::lock_guard lock(mutex_);
      folders_.insert(fd);
    }
    return fd;
  }
  ssize_t write(int fd, const void* data, std::size_t size) override {
    if (fails("write")) return -1;
    return FileCalls::write(fd, data, size);
  }
  int fsync(int fd) override {
    if (fails(named("fsync", fd))) return -1;
    return FileCalls::fsync(fd);
  }
  int close(int fd) override {
    const std::string name = named("close", fd);
    {
      std::lock_guard lock(mutex_);
      folders_.erase(fd);
    }
    const int result = FileCalls::close(fd);
    if (fails(name)) return -1;
    return result;
  }
  int renameat(int fromDirFd, const char* from, int toDirFd, const char* to) override {
    if (fails("rename")) return -1;
    return FileCalls::renameat(fromDirFd, from, toDirFd, to);
  }

 private:
  std::string named(const char* call, int fd) const {
    std::lock_guard lock(mutex_);
    return std::string(call) + (folders_.count(fd) ? " folder" : " file");
  }
  bool fails(const std::string& name) {
    int error;
    {
      std::lock_guard lock(mutex_);
      const std::size_t index = calls_.size();
      calls_.push_back(name);
      if (failAt_ != index && !failing_.count(name)) return false;
      error = error_;
    }
    errno = error;
    return true;
  }

  mutable std::mutex mutex_;
  std::optional<std::size_t> failAt_;
  std::set<std::string> failing_;
  int error_ = EIO;
  std::set<int> folders_;
  std::vector<std::string> calls_;
};

}  // namespace kw::testing
