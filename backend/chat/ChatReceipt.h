#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kw {

// The state of a chat job as the backend reports it. The vault journals the
// operation id and status of final receipts; the rest of the record (result,
// failure) and its reader come with the chat engine.
struct ChatReceipt {
  enum class Status { queued, running, waitingDevice, completed, failed, cancelled };

  std::string operationId;
  std::string generation;
  Status status = Status::queued;

  // Completed, failed and cancelled are final: nothing changes the job after.
  bool terminal() const noexcept { return isFinal(status); }
  static bool isFinal(Status status) noexcept;

  // The wire words: "queued", "running", "waiting_device", "completed",
  // "failed", "cancelled".
  static std::string_view rawValue(Status status) noexcept;
  static std::optional<Status> statusNamed(std::string_view rawValue) noexcept;
};

}  // namespace kw
