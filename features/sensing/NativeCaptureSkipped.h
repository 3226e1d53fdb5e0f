#pragma once

#include <exception>
#include <string>
#include <utility>

// A sample that is not taken this tick, for a reason that is no failure
// ("privacy_changed", "no_foreground_window", "excluded_application",
// "private_window").
class NativeCaptureSkipped : public std::exception {
 public:
  explicit NativeCaptureSkipped(std::string code) : code_(std::move(code)) {}
  const std::string& code() const noexcept { return code_; }
  const char* what() const noexcept override { return code_.c_str(); }

 private:
  std::string code_;
};
