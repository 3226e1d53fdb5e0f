#pragma once

#include <exception>
#include <optional>
#include <string>
#include <utility>

namespace kw {

// The error of the program's own operations: either a sentence for the user
// with a stable snake_case code, or the snake_case word itself and no code.
// What is shown is always the message.
class NativeError : public std::exception {
 public:
  explicit NativeError(std::string message, std::optional<std::string> code = std::nullopt)
      : message_(std::move(message)), code_(std::move(code)) {}

  const std::string& message() const noexcept { return message_; }
  const std::optional<std::string>& code() const noexcept { return code_; }
  const std::string& errorDescription() const noexcept { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

  friend bool operator==(const NativeError& a, const NativeError& b) {
    return a.message_ == b.message_ && a.code_ == b.code_;
  }

 private:
  std::string message_;
  std::optional<std::string> code_;
};

}  // namespace kw
