#include "character/behaviour/PetJSONDecoding.h"

namespace kw {

std::pair<std::string, const kw::JSONValue*> petNamedPair(const kw::JSONValue& value, const std::string& path) {
  const auto& items = petExpectArray(value, path);
  if (items.size() > 2) {
    throw PetDecodingError(PetDecodingError::Kind::dataCorrupted, path, "Expected [name, value]");
  }
  if (items.size() < 2) {
    throw PetDecodingError(PetDecodingError::Kind::valueNotFound, path, "Expected a name and a value at " + path + ".");
  }
  std::string name = petDecodeString(items[0], path + "[0]");
  if (items[1].isNull()) kw::throwJSONMismatch("a value", items[1], path + "[1]");
  return {std::move(name), &items[1]};
}

}  // namespace kw
