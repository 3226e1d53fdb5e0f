#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "support/base/CodedError.h"
#include "support/json/JSONRecordError.h"

namespace kw {

// Why a client document could not be decoded. `what()` is the whole message
// the program stops with: "client-data/<name>.json: <description>".
class ClientDataError : public std::runtime_error, public CodedError {
 public:
  ClientDataError(std::string_view name, const std::string& description)
      : std::runtime_error("client-data/" + std::string(name) + ".json: " + description), description_(description) {}

  const std::string& description() const noexcept { return description_; }
  std::string_view failureKind() const noexcept override { return "clientdataerror"; }

 private:
  std::string description_;
};

// A record of a document that does not have the shape its type declares.
// The description names the path of the offending value.
using DocumentDecodingError = JSONRecordError;

}  // namespace kw
