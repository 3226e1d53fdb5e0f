#pragma once

#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "support/base/CodedError.h"

namespace kw {

// The error of the program's own operations: either a sentence for the user
// with a stable snake_case code, or the snake_case word itself and no code.
// What is shown is always the message; what is recorded is the code, or
// the message itself when there is no code.
class NativeError : public std::exception, public CodedError {
 public:
  explicit NativeError(std::string message, std::optional<std::string> code = std::nullopt)
      : message_(std::move(message)), code_(std::move(code)) {}

  const std::string& message() const noexcept { return message_; }
  const std::optional<std::string>& code() const noexcept { return code_; }
  const std::string& errorDescription() const noexcept { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

  std::string_view failureKind() const noexcept override { return "nativeerror"; }
  std::optional<std::string> carriedCode() const override { return code_ ? *code_ : message_; }

  friend bool operator==(const NativeError& a, const NativeError& b) {
    return a.message_ == b.message_ && a.code_ == b.code_;
  }

 private:
  std::string message_;
  std::optional<std::string> code_;
};

}  // namespace kw
