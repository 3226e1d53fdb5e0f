#include "services/NativeReportLimiter.h"

namespace kw {

bool NativeReportLimiter::admit(std::string_view event, std::string_view code) {
  // U+0001 keeps "ab"+"c" and "a"+"bc" apart.
  std::string key;
  key.reserve(event.size() + 1 + code.size());
  key.append(event).push_back('\x01');
  key.append(code);
  std::lock_guard<std::mutex> guard(lock_);
  const std::int64_t count = ++counts_[key];
  return count <= limit_;
}

}  // namespace kw
