// Chinese over dictionaries the test writes: segmentation, sandhi, the
// syllable split and the characters that pass through.
#include "tests/g2p/EngineTesting.h"

namespace kw::g2ptest {
namespace {

// Tokens of one read syllable, each with the same triple.
std::vector<Token> syllable(std::initializer_list<const char*> symbols, Triple triple) {
    std::vector<Token> out;
    for (const char* s : symbols) out.push_back({s, triple});
    return out;
}

// 你 好 不 是 一 们 银 行 长 吗 知 字 句 绿 月 我 儿 花 嗯 and a few whose
// values the reader must skip or cut.
const char* const kSingle = R"({
  "20320": "ni3", "22909": "hao3,hao4", "19981": "bu4", "26159": "shi4", "19968": "yi1",
  "20204": "men5", "38134": "yin2", "34892": "xing2", "38271": "chang2", "21527": "ma5",
  "30693": "zhi1", "23383": "zi4", "21477": "ju4", "32511": "lv4", "26376": "yue4",
  "25105": ["wo3"], "20799": "er2", "33457": "huar1", "21999": "ng2",
  "22823": ["da4", "dai4"], "23567": 5, "20154": {"r": "ren2"}, "20013": [],
  "63744": "gai4"
})";

const char* const kPhrases = R"({
  "银行": "yin2 hang2",
  "行长": ["hang2", "zhang3"],
  "你好吗": "\u3000ni3  hao3 ",
  "一个人": [["yi1"], ["ge4"], ["ren2"]],
  "一个人在": [],
  "好A": "hao3 ei1"
})";

// Characters that pass through as themselves need ids of their own.
const char* const kPassThrough = R"("你":[20320],"小":[23567],"人":[20154],"中":[20013],"\uF900":[63744],"𠀀":[131072])";

TEST(G2pChinese, WorkedExampleAndSandhi) {
    const EngineHandle h(kSingle, kPhrases, kPassThrough);
    ASSERT_TRUE(h.valid());
    h.expectAll({
        {"你好", join({syllable({"n", "i", "\uE047"}, {2, 1, 2}), syllable({"x", "\uE02A", "\uE048"}, {3, 2, 2})})},
        // Three third tones: 2 2 3, each decision on the tones as read.
        {"好好好", join({syllable({"x", "\uE02A", "\uE047"}, {2, 1, 3}), syllable({"x", "\uE02A", "\uE047"}, {2, 2, 3}),
                      syllable({"x", "\uE02A", "\uE048"}, {3, 3, 3})})},
        {"不是", join({syllable({"p", "u", "\uE047"}, {2, 1, 2}), syllable({"\u0282", "\uE045", "\uE049"}, {4, 2, 2})})},
        {"一是", join({syllable({"i", "\uE047"}, {2, 1, 2}), syllable({"\u0282", "\uE045", "\uE049"}, {4, 2, 2})})},
        {"一好", join({syllable({"i", "\uE049"}, {4, 1, 2}), syllable({"x", "\uE02A", "\uE048"}, {3, 2, 2})})},
        {"一们", join({syllable({"i", "\uE046"}, {1, 1, 2}), syllable({"m", "\uE02D", "\uE04A"}, {5, 2, 2})})},
        // Sandhi stops at punctuation and at characters without a reading.
        {"好，好", join({syllable({"x", "\uE02A", "\uE048"}, {3, 1, 1}), {{",", {}}},
                      syllable({"x", "\uE02A", "\uE048"}, {3, 1, 1})})},
        {"好小好", join({syllable({"x", "\uE02A", "\uE048"}, {3, 1, 3}), {{"小", {0, 0, 1}}},
                      syllable({"x", "\uE02A", "\uE048"}, {3, 3, 3})})},
    }, "zh");
}

TEST(G2pChinese, PhrasesWinByGreedyLongestMatch) {
    const EngineHandle h(kSingle, kPhrases, kPassThrough);
    ASSERT_TRUE(h.valid());
    h.expectAll({
        // The phrase beats 行's single reading xing2.
        {"银行", join({syllable({"\uE036", "\uE047"}, {2, 1, 2}), syllable({"x", "\uE02E", "\uE047"}, {2, 2, 2})})},
        // 行长 starts inside 银行 and is never tried: 长 reads chang2.
        {"银行长", join({syllable({"\uE036", "\uE047"}, {2, 1, 3}), syllable({"x", "\uE02E", "\uE047"}, {2, 2, 3}),
                       syllable({"\uE026", "\uE02E", "\uE047"}, {2, 3, 3})})},
        // A list shorter than its phrase leaves only a neutral tone.
        {"你好吗", join({syllable({"n", "i", "\uE047"}, {2, 1, 3}), syllable({"x", "\uE02A", "\uE048"}, {3, 2, 3}),
                       syllable({"\uE04A"}, {5, 3, 3})})},
        // Syllables given as one-element arrays; 一 before ge4 takes tone 2.
        {"一个人", join({syllable({"i", "\uE047"}, {2, 1, 3}), syllable({"k", "\u0264", "\uE049"}, {4, 2, 3}),
                       syllable({"\u027B", "\uE02D", "\uE047"}, {2, 3, 3})})},
        // A phrase may cover a character outside the ranges: (tone, 1, 1).
        {"好A", join({syllable({"x", "\uE02A", "\uE048"}, {3, 1, 1}), syllable({"\uE029", "\uE046"}, {1, 1, 1})})},
    }, "zh");
}

TEST(G2pChinese, SyllablesSplitIntoInitialFinalAndTone) {
    const EngineHandle h(kSingle, kPhrases, kPassThrough);
    ASSERT_TRUE(h.valid());
    h.expectAll({
        {"知 字 句 绿 月 我",
         join({syllable({"\uE025", "\uE045", "\uE046"}, {1, 1, 1}), {kSpace}, syllable({"\uE00F", "\u0268", "\uE049"}, {4, 1, 1}),
               {kSpace}, syllable({"\uE023", "\uE01E", "\uE049"}, {4, 1, 1}), {kSpace},
               syllable({"l", "\uE01E", "\uE049"}, {4, 1, 1}), {kSpace}, syllable({"\uE042", "\uE049"}, {4, 1, 1}), {kSpace},
               syllable({"\uE03B", "\uE048"}, {3, 1, 1})})},
        {"儿", syllable({"\u025A", "\uE047"}, {2, 1, 1})},
        {"花", syllable({"x", "\uE03A", "\u025A", "\uE046"}, {1, 1, 1})},
        {"嗯", syllable({"n", "g", "\uE047"}, {2, 1, 1})},
        {"大", syllable({"t", "a", "\uE049"}, {4, 1, 1})},
    }, "zh");
}

TEST(G2pChinese, OtherCharactersPassThroughInSimpleForms) {
    const EngineHandle h(kSingle, kPhrases, kPassThrough);
    ASSERT_TRUE(h.valid());
    h.expectAll({
        {"", {}},
        {"？", {}, 63},
        {"。…—", {{".", {}}, {".", {}}, {",", {}}}},
        {"\u201C\"\u2019'", {{"\"", {}}, {"'", {}}}},
        {"\t\u00A0\u3000", {kSpace, kSpace, kSpace}},
        {"A1\U0001F600-", {{"A", {0, 0, 1}}, {"1", {0, 0, 1}}}},
        // No reading (a number, an object, an empty array): itself.
        {"小人中", {{"小", {0, 0, 1}}, {"人", {0, 0, 1}}, {"中", {0, 0, 1}}}},
        // Outside the two ranges nothing is looked up, even with an entry.
        {"\uF900𠀀", {{"\uF900", {0, 0, 1}}, {"𠀀", {0, 0, 1}}}},
    }, "zh");
}

TEST(G2pChinese, MemberNamesAndValuesOfTheSingleFile) {
    struct Case {
        const char* single;
        std::vector<Token> tokens;
    };
    const std::vector<Case> cases = {
        {R"({"+20320":"ni3"})", syllable({"n", "i", "\uE048"}, {3, 1, 1})},
        {R"({"-20320":"ni3","4F60":"ni3","55296":"ni3"," 20320":"ni3","4294987616":"ni3"})", {{"你", {0, 0, 1}}}},
        // Two names of one character: the one that sorts later wins.
        {R"({"20320":"ni3","+20320":"ni2"})", syllable({"n", "i", "\uE048"}, {3, 1, 1})},
        {R"({"20320":"ni3","20320":"ni4"})", syllable({"n", "i", "\uE049"}, {4, 1, 1})},
        // A repeated name keeps its last value, even one of no use.
        {R"({"20320":"ni3","20320":5})", {{"你", {0, 0, 1}}}},
        {R"({"20320":[["ni3"]]})", {{"你", {0, 0, 1}}}},
        {R"({"20320":""})", syllable({"\uE04A"}, {5, 1, 1})},
    };
    for (const Case& c : cases) {
        const EngineHandle h(c.single, "{}", kPassThrough);
        ASSERT_TRUE(h.valid()) << c.single;
        EXPECT_EQ(h.encode("你", "zh"), expectedDocument(c.tokens)) << c.single;
    }
}

TEST(G2pChinese, ARepeatedPhraseKeepsItsLastValue) {
    const EngineHandle h(R"({"20320":"ni3","22909":"hao3"})", R"({"你好":"ni4 hao4","你好":{"a":1},"好你":"hao1 ni1","好你":"hao2 ni2"})",
                         kPassThrough);
    ASSERT_TRUE(h.valid());
    h.expectAll({
        {"你好", join({syllable({"n", "i", "\uE047"}, {2, 1, 2}), syllable({"x", "\uE02A", "\uE048"}, {3, 2, 2})})},
        {"好你", join({syllable({"x", "\uE02A", "\uE047"}, {2, 1, 2}), syllable({"n", "i", "\uE047"}, {2, 2, 2})})},
    }, "zh");
}

TEST(G2pChinese, DictionariesThatAreNoObjectFailCreate) {
    const std::vector<std::pair<const char*, const char*>> refused = {
        {"[]", "{}"}, {"{}", "[]"}, {"{}", "{\"a\":"}, {"\"text\"", "{\"a\":"}, {"{} {}", "{}"},
    };
    for (const auto& [single, phrases] : refused) EXPECT_FALSE(EngineHandle(single, phrases).valid()) << single << phrases;
    EXPECT_TRUE(EngineHandle("{}", "{}").valid());
}

}  // namespace
}  // namespace kw::g2ptest
