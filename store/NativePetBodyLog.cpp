#include "store/NativePetBodyLog.h"

namespace kw {

std::optional<NativePetBodyEvent> NativePetBodyLog::input(const std::string& name, const std::string& value,
                                                          const std::string& source) {
  auto [entry, added] = inputs.try_emplace(name, value);
  if (!added) {
    if (entry->second == value) return std::nullopt;
    entry->second = value;
  }
  return NativePetBodyEvent("pet.input", "info", name, mode, stage, value, source);
}

}  // namespace kw
