#include "support/Localization.h"

namespace kw {

// Placeholder until the catalog lands: the key itself.
std::string L(std::string_view key, std::initializer_list<std::string_view>) { return std::string(key); }

}  // namespace kw
