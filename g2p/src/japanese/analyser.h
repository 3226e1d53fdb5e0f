// The Japanese analyser: text to HTS full-context labels, over MeCab with
// Open JTalk's NAIST-jdic. Normalises the text, reads numbers and unknown
// words, groups words into accent phrases by the dictionary's chain rules,
// turns the readings into phonemes and marks the devoiced vowels.
#pragma once

#include "g2p/src/japanese/engine.h"

#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace kw::g2p::japanese {

class JapaneseAnalyser final : public LabelSource {
public:
    // The staged dictionary folder ("dicrc" and the package's compiled
    // dictionary); fails with MeCab's or our own message.
    static std::variant<std::unique_ptr<JapaneseAnalyser>, std::string> open(const std::string& folder);
    ~JapaneseAnalyser() override;
    JapaneseAnalyser(const JapaneseAnalyser&) = delete;
    JapaneseAnalyser& operator=(const JapaneseAnalyser&) = delete;

    std::variant<std::vector<std::string>, std::string> labels(std::string_view text) const override;

    struct State;

private:
    explicit JapaneseAnalyser(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// The staged "naist-jdic" folder, looked for from the folder of the file
// this code is part of (the library, or a program linking its objects):
// ../runtime/naist-jdic, then ../naist-jdic; else at the installed
// location. Empty when none exists.
std::string findDictionaryFolder();

}  // namespace kw::g2p::japanese
