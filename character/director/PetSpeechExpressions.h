#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kw {

class PetBodyRules;

// The expressions a reply's words and punctuation call for, each with its
// place in the text as a fraction of the text's Unicode scalars, for the
// speech planner to turn into times within the spoken audio.
std::vector<std::pair<std::string, double>> petSpeechExpressions(const PetBodyRules& rules, const std::string& text,
                                                                 const std::string& mood);

}  // namespace kw
