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
        // Between voiceless consonants く and し lose their voice; つ, the
        // nucleus, keeps it.
        {"靴下", lines({"sil", "k U|-1 1 4", "ts u|0 2 3", "sh I|1 3 2", "t a|2 4 1", "sil"})},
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
        // 万 grouping: イチマン ニセン サンビャク ヨンジュー ゴ.
        {"12345", lines({"sil", "i|-15 1 16", "ch i|-14 2 15", "m a|-13 3 14", "N|-12 4 13", "n i|-11 5 12",
                         "s e|-10 6 11", "N|-9 7 10", "s a|-8 8 9", "N|-7 9 8", "by a|-6 10 7", "k u|-5 11 6",
                         "y o|-4 12 5", "N|-3 13 4", "j u|-2 14 3", "u|-1 15 2", "g o|0 16 1", "sil"})},
        {"1,000", lines({"sil", "s e|0 1 2", "N|1 2 1", "sil"})},
        // A comma before other than three digits is punctuation.
        {"1,23", lines({"sil", "i|-1 1 2", "ch i|0 2 1", "pau", "n i|-4 1 5", "j u|-3 2 4", "u|-2 3 3",
                        "s a|-1 4 2", "N|0 5 1", "sil"})},
        {"3.14", lines({"sil", "s a|-6 1 8", "N|-5 2 7", "t e|-4 3 6", "N|-3 4 5", "i|-2 5 4", "ch i|-1 6 3",
                        "y o|0 7 2", "N|1 8 1", "sil"})},
        // Leading zeros: digit by digit.
        {"007", lines({"sil", "z e|-4 1 6", "r o|-3 2 5", "z e|-2 3 4", "r o|-1 4 3", "n a|0 5 2", "n a|1 6 1",
                       "sil"})},
        // Kanji numerals are read as one number, with the same sound changes.
        {"三百円", lines({"sil", "s a|-3 1 6", "N|-2 2 5", "by a|-1 3 4", "k u|0 4 3", "e|1 5 2", "N|2 6 1",
                          "sil"})},
        {"六百", lines({"sil", "r o|-3 1 4", "cl|-2 2 3", "py a|-1 3 2", "k u|0 4 1", "sil"})},
        {"八百", lines({"sil", "h a|-3 1 4", "cl|-2 2 3", "py a|-1 3 2", "k u|0 4 1", "sil"})},
        {"三千", lines({"sil", "s a|-2 1 4", "N|-1 2 3", "z e|0 3 2", "N|1 4 1", "sil"})},
        {"一万二千", lines({"sil", "i|-5 1 7", "ch i|-4 2 6", "m a|-3 3 5", "N|-2 4 4", "n i|-1 5 3", "s e|0 6 2",
                            "N|1 7 1", "sil"})},
        // Written digit by digit, read as the number.
        {"二〇二四", lines({"sil", "n i|-6 1 8", "s e|-5 2 7", "N|-4 3 6", "n i|-3 4 5", "j u|-2 5 4", "u|-1 6 3",
                            "y o|0 7 2", "N|1 8 1", "sil"})},
        {"4時", lines({"sil", "y o|0 1 2", "j i|1 2 1", "sil"})},
        // Half-width katakana is widened before the dictionary sees it.
        {"ｶﾀｶﾅ", lines({"sil", "k a|-2 1 4", "t a|-1 2 3", "k a|0 3 2", "n a|1 4 1", "sil"})},
        // Letters the dictionary lacks, by their names: エックス キュー ゼット.
        {"XQZ", lines({"sil", "e|-6 1 9", "cl|-5 2 8", "k U|-4 3 7", "s U|-3 4 6", "ky u|-2 5 5", "u|-1 6 4",
                       "z e|0 7 3", "cl|1 8 2", "t o|2 9 1", "sil"})},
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

namespace kw::g2ptest {
namespace {

TEST(G2pJapanese, EncodesThroughTheLibrary) {
    const EngineHandle h;
    ASSERT_TRUE(h.valid());
    const auto t = [](const char* text, int a1, int a2, int a3) { return Token{text, {a1, a2, a3}}; };
    const Token fall{"]", {}}, rise{"[", {}};
    // "[" and "]" around the nucleus on the first mora; ン before k is velar.
    const std::vector<Token> kyou = {t("\uE006", 0, 1, 3), t("o", 0, 1, 3), fall, rise, t("o", 1, 2, 2),
                                     t("w", 2, 3, 1), t("a", 2, 3, 1)};
    const std::vector<Token> yoi = {t("y", 0, 1, 2), t("o", 0, 1, 2), fall, rise, t("i", 1, 2, 1)};
    const std::vector<Token> tenki = {t("t", 0, 1, 6), t("e", 0, 1, 6), fall, rise, t("\uE01B", 1, 2, 5),
                                      t("k", 2, 3, 4), t("i", 2, 3, 4), t("d", 3, 4, 3), t("e", 3, 4, 3),
                                      t("s", 4, 5, 2), t("U", 4, 5, 2), t("n", 5, 6, 1), t("e", 5, 6, 1)};
    const std::vector<Token> hontou = {t("h", -4, 1, 7), t("o", -4, 1, 7), rise, t("\uE01A", -3, 2, 6),
                                       t("t", -2, 3, 5), t("o", -2, 3, 5), t("o", -1, 4, 4), t("d", 0, 5, 3),
                                       t("e", 0, 5, 3), fall, t("s", 1, 6, 2), t("U", 1, 6, 2), t("k", 2, 7, 1),
                                       t("a", 2, 7, 1)};
    // A one-mora phrase: its consonant's a2next is its own vowel's 1.
    const std::vector<Token> ne = {t("n", 0, 1, 1), {"#", {}}, t("e", 0, 1, 1)};
    h.expectAll({
        {"今日は良い天気ですね。", join({kyou, yoi, tenki})},
        {"本当ですか？", hontou, 63},
        {"本当ですか?!", hontou, 0xE016},
        {"本当ですか。？", hontou, 0xE017},
        {"本当ですか！", hontou, 36},
        {"ね", ne},
        {"", {}},
        {"＃※", {}},
    }, "ja");
    // Two handles: each engine has its own tagger.
    const EngineHandle other;
    ASSERT_TRUE(other.valid());
    EXPECT_EQ(other.encode("本当ですか？", "ja"), expectedDocument(hontou, 63));
}

}  // namespace
}  // namespace kw::g2ptest
