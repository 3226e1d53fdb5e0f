#pragma once

#include <filesystem>
#include <functional>
#include <utility>

namespace kw {

// Holds the access to a user-granted folder open while an operation works in
// it. The stop action ends the access; it runs at most once, whichever comes
// first: the holder's end(), the access object ending a grant it keeps, or
// the release of the last reference (leases are shared).
class NativeDirectoryLease {
 public:
  // `stop` is empty when no access was begun, so there is nothing to end.
  NativeDirectoryLease(std::filesystem::path url, std::function<void()> stop)
      : url_(std::move(url)), stop_(std::move(stop)) {}
  ~NativeDirectoryLease() {
    try {
      end();
    } catch (...) {
      // A destructor cannot report; the access calls do not fail in practice.
    }
  }
  NativeDirectoryLease(const NativeDirectoryLease&) = delete;
  NativeDirectoryLease& operator=(const NativeDirectoryLease&) = delete;

  const std::filesystem::path& url() const noexcept { return url_; }
  // Whether the lease still has access to end.
  bool holdsAccess() const noexcept { return static_cast<bool>(stop_); }

  // Ends the access; does nothing when it has already ended. The action is
  // taken out before it runs, so that a re-entrant end() finds nothing left.
  void end() {
    std::function<void()> stop = std::exchange(stop_, nullptr);
    if (stop) stop();
  }

 private:
  std::filesystem::path url_;
  std::function<void()> stop_;
};

}  // namespace kw
