#pragma once

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

#include "services/NativeFailureCode.h"

namespace kw {

// The one error type of the legacy package builder and its parts: a
// snake_case code such as "legacy_source_alias" or "migration_source_changed".
class NativeLegacyFailure : public std::exception, public NativeCodedFailure {
 public:
  explicit NativeLegacyFailure(std::string code) : code_(std::move(code)) {}
  std::string failureCode() const override { return code_; }
  const std::string& code() const noexcept { return code_; }
  const char* what() const noexcept override { return code_.c_str(); }

 private:
  std::string code_;
};

// A failed system call, as the platform reports it ("generic:" and errno).
[[noreturn]] inline void throwSystemError(int error = errno) {
  throw std::system_error(error, std::generic_category());
}

// Records a clean-up step that failed after the main work; it never fails the
// operation.
void recordLegacyCleanupFailure(int error, const char* stage);
void recordLegacyCleanupFailure(const std::exception_ptr& error, const char* stage);

}  // namespace kw
