// The dictionaries the build writes from the published data, read through
// the built library: a few readings everyone knows.
#include "tests/g2p/G2pTesting.h"

#include <gtest/gtest.h>

namespace kw::g2ptest {
namespace {

std::vector<Token> syllables(std::initializer_list<std::pair<std::initializer_list<const char*>, Triple>> parts) {
    std::vector<Token> out;
    for (const auto& [symbols, triple] : parts)
        for (const char* s : symbols) out.push_back({s, triple});
    return out;
}

TEST(G2pPinyinDictionaries, WellKnownReadings) {
    const G2pLibrary& lib = G2pLibrary::built();
    const std::string single = std::string(KW_G2P_RUNTIME_DIR) + "/pinyin_single.json";
    const std::string phrases = std::string(KW_G2P_RUNTIME_DIR) + "/pinyin_phrases.json";
    void* handle = lib.create(authoredConfig().c_str(), single.c_str(), phrases.c_str());
    ASSERT_NE(handle, nullptr);
    const std::vector<std::pair<const char*, std::vector<Token>>> cases = {
        {"银行", syllables({{{"\uE036", "\uE047"}, {2, 1, 2}}, {{"x", "\uE02E", "\uE047"}, {2, 2, 2}}})},
        {"長城", syllables({{{"\uE026", "\uE02E", "\uE047"}, {2, 1, 2}}, {{"\uE026", "\uE02F", "\uE047"}, {2, 2, 2}}})},
        {"长城", syllables({{{"\uE026", "\uE02E", "\uE047"}, {2, 1, 2}}, {{"\uE026", "\uE02F", "\uE047"}, {2, 2, 2}}})},
        // The phrase wins over 重's first single reading, zhong4.
        {"重庆", syllables({{{"\uE026", "\uE030", "\uE047"}, {2, 1, 2}}, {{"\uE024", "\uE038", "\uE049"}, {4, 2, 2}}})},
        {"重", syllables({{{"\uE025", "\uE030", "\uE049"}, {4, 1, 1}}})},
        // yi1 yang4: the sandhi gives 一 its second tone.
        {"一样", syllables({{{"i", "\uE047"}, {2, 1, 2}}, {{"\uE037", "\uE049"}, {4, 2, 2}}})},
    };
    for (const auto& [text, tokens] : cases) EXPECT_EQ(lib.encodeText(handle, text, "zh"), expectedDocument(tokens)) << text;
    lib.destroy(handle);
}

}  // namespace
}  // namespace kw::g2ptest
