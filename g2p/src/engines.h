// Constructors of the language engines the registry holds.
#pragma once

#include "g2p/src/encode.h"

#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace kw::g2p {

// Opens the staged Japanese dictionary (found beside the runtime folder or
// at the installed location, or the folder given); fails with a text that
// stays in the library.
std::variant<std::unique_ptr<G2pEngine>, std::string> makeJapaneseEngine();
std::variant<std::unique_ptr<G2pEngine>, std::string> makeJapaneseEngine(const std::string& dictionaryFolder);
// Parses both dictionary texts (and uses them up); fails with a text that stays in the library.
std::variant<std::unique_ptr<G2pEngine>, std::string> makeChineseEngine(std::string singleText,
                                                                         std::string phraseText);
std::unique_ptr<G2pEngine> makeFrenchEngine();
std::unique_ptr<G2pEngine> makeSpanishEngine();
std::unique_ptr<G2pEngine> makePortugueseEngine();

}  // namespace kw::g2p
