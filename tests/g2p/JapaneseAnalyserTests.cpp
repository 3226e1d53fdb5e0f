// The Japanese analyser over the staged dictionary: texts against the
// phonemes and accent fields of their labels, worked by hand from the
// dictionary's readings and accent types; and the engine end to end.
#include "g2p/src/engines.h"
#include "g2p/src/japanese/analyser.h"
#include "tests/g2p/EngineTesting.h"

#include <gtest/gtest.h>

#include <regex>

namespace kw::g2p::japanese {
namespace {

const JapaneseAnalyser& analyser() {
    static const std::unique_ptr<JapaneseAnalyser> shared = [] {
        auto opened = JapaneseAnalyser::open(findDictionaryFolder());
        if (auto* error = std::get_if<std::string>(&opened)) ADD_FAILURE() << *error;
        return std::holds_alternative<std::string>(opened) ? nullptr
                                                            : std::move(std::get<std::unique_ptr<JapaneseAnalyser>>(opened));
    }();
    if (!shared) throw std::runtime_error("no analyser");
    return *shared;
}

// The labels as "p3" for silence and pause and "p3 a1 a2 a3" otherwise,
// one per line; the rest of each label is checked for its shape.
std::string brief(std::string_view text) {
    auto result = analyser().labels(text);
    if (auto* error = std::get_if<std::string>(&result)) return "error: " + *error;
    static const std::regex shape(
        R"(^[^\^]+\^[^-]+-([^+]+)\+[^=]+=[^/]+/A:(xx|-?\d+)\+(xx|\d+)\+(xx|\d+)/B:xx-xx_xx/C:.*/K:xx\+xx-xx$)");
    std::string out;
    for (const std::string& label : std::get<std::vector<std::string>>(result)) {
        std::smatch m;
        if (!std::regex_match(label, m, shape)) return "malformed: " + label;
        out += m[1].str();
        if (m[2] != "xx") out += " " + m[2].str() + " " + m[3].str() + " " + m[4].str();
        out += "\n";
    }
    return out;
}

// "h a 0 1 2" written as a list of morae, each with its phonemes and
// triple; "sil" and "pau" alone.
std::string lines(std::initializer_list<std::string> items) {
    std::string out;
    for (const std::string& item : items) {
        // "k a|0 1 2": every phoneme before the bar gets the triple.
        const std::size_t bar = item.find('|');
        if (bar == std::string::npos) {
            out += item + "\n";
            continue;
        }
        const std::string triple = item.substr(bar + 1);
        std::size_t start = 0;
        const std::string phonemes = item.substr(0, bar);
        while (start < phonemes.size()) {
            std::size_t space = phonemes.find(' ', start);
            if (space == std::string::npos) space = phonemes.size();
            out += phonemes.substr(start, space - start) + " " + triple + "\n";
            start = space + 1;
        }
    }
    return out;
}

TEST(G2pJapaneseAnalyser, AccentTypesOfWordsAlone) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        // Types 1, 2 and 0: 橋 and 端 sound alike alone and part with a particle.
        {"箸", lines({"sil", "h a|0 1 2", "sh i|1 2 1", "sil"})},
        {"橋", lines({"sil", "h a|-1 1 2", "sh i|0 2 1", "sil"})},
        {"端", lines({"sil", "h a|-1 1 2", "sh i|0 2 1", "sil"})},
        {"箸が", lines({"sil", "h a|0 1 3", "sh i|1 2 2", "g a|2 3 1", "sil"})},
        {"橋が", lines({"sil", "h a|-1 1 3", "sh i|0 2 2", "g a|1 3 1", "sil"})},
        {"端が", lines({"sil", "h a|-2 1 3", "sh i|-1 2 2", "g a|0 3 1", "sil"})},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(brief(text), expected) << text;
}

TEST(G2pJapaneseAnalyser, Sentences) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        // Three phrases; です keeps 天気's accent, its ス is marked devoiced.
        {"今日は良い天気ですね。",
         lines({"sil", "ky o|0 1 3", "o|1 2 2", "w a|2 3 1", "y o|0 1 2", "i|1 2 1", "t e|0 1 6", "N|1 2 5",
                "k i|2 3 4", "d e|3 4 3", "s U|4 5 2", "n e|5 6 1", "sil"})},
        // A long vowel; く between k and s and the marked ス lose their voice;
        // です puts the nucleus on デ of a flat noun.
        {"学生です", lines({"sil", "g a|-4 1 6", "k U|-3 2 5", "s e|-2 3 4", "e|-1 4 3", "d e|0 5 2", "s U|1 6 1",
                            "sil"})},
        // The number up to the counter as one word, 四 shortened before 年,
        // the nucleus before the counter; し between sh and t devoiced.
        {"2024年に行きました",
         lines({"sil", "n i|-6 1 10", "s e|-5 2 9", "N|-4 3 8", "n i|-3 4 7", "j u|-2 5 6", "u|-1 6 5",
                "y o|0 7 4", "n e|1 8 3", "N|2 9 2", "n i|3 10 1", "i|-2 1 5", "k i|-1 2 4", "m a|0 3 3",
                "sh I|1 4 2", "t a|2 5 1", "sil"})},
        {"本当ですか？", lines({"sil", "h o|-4 1 7", "N|-3 2 6", "t o|-2 3 5", "o|-1 4 4", "d e|0 5 3",
                                "s U|1 6 2", "k a|2 7 1", "sil"})},
        // Half-width Latin letters are widened and found in the dictionary.
        {"ABCを使う", lines({"sil", "e|-4 1 7", "i|-3 2 6", "b i|-2 3 5", "i|-1 4 4", "sh i|0 5 3", "i|1 6 2",
                              "o|2 7 1", "ts U|-2 1 3", "k a|-1 2 2", "u|0 3 1", "sil"})},
        // Punctuation inside the text is a pause; at its ends nothing.
        {"「箸、橋！」", lines({"sil", "h a|0 1 2", "sh i|1 2 1", "pau", "h a|-1 1 2", "sh i|0 2 1", "sil"})},
        {"", ""},
        {"＃※〓", ""},
        {"。、！", ""},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(brief(text), expected) << text;
}

TEST(G2pJapaneseAnalyser, NumbersAndUnknownWords) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"８０００", lines({"sil", "h a|-2 1 4", "cl|-1 2 3", "s e|0 3 2", "N|1 4 1", "sil"})},
        {"300", lines({"sil", "s a|0 1 4", "N|1 2 3", "by a|2 3 2", "k u|3 4 1", "sil"})},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(brief(text), expected) << text;
}

TEST(G2pJapaneseAnalyser, AMissingDictionaryFolderFailsCreation) {
    const g2ptest::TempDir empty;
    for (const std::string& folder : {std::string(), empty.path(), empty.path() + "/naist-jdic"}) {
        auto opened = JapaneseAnalyser::open(folder);
        EXPECT_TRUE(std::holds_alternative<std::string>(opened)) << folder;
        EXPECT_TRUE(std::holds_alternative<std::string>(makeJapaneseEngine(folder))) << folder;
    }
    // A dicrc beside no dictionary: MeCab's own refusal.
    empty.write("dicrc", "cost-factor = 800\n");
    EXPECT_TRUE(std::holds_alternative<std::string>(JapaneseAnalyser::open(empty.path())));
}

}  // namespace
}  // namespace kw::g2p::japanese
