#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "support/base/CodedError.h"

namespace kw {

// Why a JSON value could not be read as the record its reader declares.
// `path` names the value that failed ("moods[0][1].rate"; empty for the top
// level) and `what()` is the whole message.
class JSONRecordError : public std::runtime_error, public CodedError {
 public:
  enum class Kind : std::uint8_t {
    keyNotFound,    // a required member is absent
    valueNotFound,  // a value is null (or missing from a pair) where one is required
    typeMismatch,   // a value of another JSON kind
    dataCorrupted,  // the right kind, but a value the record cannot hold
  };

  JSONRecordError(Kind kind, std::string path, const std::string& message)
      : std::runtime_error(message), kind_(kind), path_(std::move(path)) {}

  Kind kind() const noexcept { return kind_; }
  const std::string& path() const noexcept { return path_; }
  std::string message() const { return what(); }
  std::string_view failureKind() const noexcept override { return "jsonrecorderror"; }

 private:
  Kind kind_;
  std::string path_;
};

}  // namespace kw
