#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kw {

// What every error type of the program tells about itself so that its
// failures are logged and reported by a stable code, whichever layer throws
// it: the code it carries (a backend failure's code, a native error's code
// or snake_case message), and its kind, the word that stands for the type
// when there is no usable code ("unknown:" and the word).
//
// The kind is written down once per type and never derived from the class
// name: codes are compared across releases and counted by the report
// limits, so renaming a type must not change them. Kinds are lower-case
// letters, digits, "_", "." and "-".
//
// An error type adds this beside its standard base (std::exception,
// std::runtime_error, std::system_error), so that what catches it today
// still catches it. The failure code mapping (services) reads it; the types
// themselves stay where they belong, below or above that layer.
class CodedError {
 public:
  virtual ~CodedError() = default;

  // The word reported as "unknown:<kind>" when no usable code is carried.
  virtual std::string_view failureKind() const noexcept = 0;

  // The code the error carries as it carries it, unchecked; none for a type
  // that carries no code.
  virtual std::optional<std::string> carriedCode() const { return std::nullopt; }

 protected:
  CodedError() = default;
  CodedError(const CodedError&) = default;
  CodedError& operator=(const CodedError&) = default;
};

}  // namespace kw
