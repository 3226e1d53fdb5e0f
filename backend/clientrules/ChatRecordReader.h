#pragma once

#include <string_view>

#include "backend/clientrules/ChatRecords.h"

namespace kw::clientrules::chat {

// Decodes the whole input text of one step, all or nothing. Throws
// InvalidInput on any breach of the reading rules.
Input readInput(std::string_view text);

}  // namespace kw::clientrules::chat
