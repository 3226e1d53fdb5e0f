#include "backend/session/NativeCaptureFact.h"

namespace kw {

const std::string& NativeCaptureFact::sourceId() const noexcept {
  return std::visit([](const auto& fact) -> const std::string& { return fact.sourceId(); }, value_);
}

std::int64_t NativeCaptureFact::occurredAt() const noexcept {
  return std::visit([](const auto& fact) { return fact.occurredAt(); }, value_);
}

JSONValue NativeCaptureFact::wire() const {
  return std::visit([](const auto& fact) { return fact.wire(); }, value_);
}

std::ostream& operator<<(std::ostream& out, const NativeCaptureFact& fact) {
  return std::visit([&out](const auto& held) -> std::ostream& { return out << held; }, fact.value());
}

}  // namespace kw
