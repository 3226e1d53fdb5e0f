#pragma once

#include <string>
#include <vector>

#include "support/json/JSONValue.h"

namespace kw {

// The backend's receipt of one stored capture batch, read from answers only.
class ScreenCaptureReceipt {
 public:
  // Exactly "operationId", "generation", "batchId" and "factIds". A value of
  // the wrong shape throws what ChatWire::keys or the record reader throws;
  // a broken rule throws BackendFailure "invalid_capture_receipt".
  static ScreenCaptureReceipt decode(const JSONValue& value);

  const std::string& operationId() const noexcept { return operationId_; }
  const std::string& generation() const noexcept { return generation_; }
  const std::string& batchId() const noexcept { return batchId_; }
  const std::vector<std::string>& factIds() const noexcept { return factIds_; }

  friend bool operator==(const ScreenCaptureReceipt&, const ScreenCaptureReceipt&) = default;

 private:
  ScreenCaptureReceipt() = default;
  std::string operationId_;
  std::string generation_;
  std::string batchId_;
  std::vector<std::string> factIds_;
};

}  // namespace kw
