#include "backend/chat/ChatReceipt.h"

#include <array>
#include <utility>

namespace kw {

namespace {

constexpr std::array<std::pair<ChatReceipt::Status, std::string_view>, 6> kWords = {{
    {ChatReceipt::Status::queued, "queued"},
    {ChatReceipt::Status::running, "running"},
    {ChatReceipt::Status::waitingDevice, "waiting_device"},
    {ChatReceipt::Status::completed, "completed"},
    {ChatReceipt::Status::failed, "failed"},
    {ChatReceipt::Status::cancelled, "cancelled"},
}};

}  // namespace

bool ChatReceipt::isFinal(Status status) noexcept {
  return status == Status::completed || status == Status::failed || status == Status::cancelled;
}

std::string_view ChatReceipt::rawValue(Status status) noexcept {
  for (const auto& [value, word] : kWords) {
    if (value == status) return word;
  }
  return {};
}

std::optional<ChatReceipt::Status> ChatReceipt::statusNamed(std::string_view rawValue) noexcept {
  for (const auto& [value, word] : kWords) {
    if (word == rawValue) return value;
  }
  return std::nullopt;
}

}  // namespace kw
