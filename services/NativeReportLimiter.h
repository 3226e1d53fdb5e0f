#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace kw {

// At most `limit` reports per event and code in one run of the program. The
// counts live in memory and start empty at every launch.
class NativeReportLimiter {
 public:
  explicit NativeReportLimiter(std::int64_t limit = 3) : limit_(limit) {}

  // Counts the call (refused calls too) and admits it while the count of
  // the pair is at most the limit.
  bool admit(std::string_view event, std::string_view code);

 private:
  std::mutex lock_;
  std::map<std::string, std::int64_t, std::less<>> counts_;
  const std::int64_t limit_;
};

}  // namespace kw
