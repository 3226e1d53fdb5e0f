// French: normalisation, segments and the letter rules of each word.
#include "tests/g2p/EngineTesting.h"

namespace kw::g2ptest {
namespace {

// The last symbol of the stressed-vowel set carries the stress.
std::vector<Token> fr(const std::u32string& symbols) {
    int stressed = -1;
    for (std::size_t k = 0; k < symbols.size(); ++k)
        if (std::u32string_view(U"aeiouøœɔəɛ\uE01E\uE056\uE057\uE058").find(symbols[k]) != std::u32string_view::npos)
            stressed = static_cast<int>(k);
    return stressedWord(symbols, stressed);
}

Token punct(const char* p) {
    return {p, {}};
}

TEST(G2pFrench, WorkedExampleAndEdgeCases) {
    const EngineHandle h;
    ASSERT_TRUE(h.valid());
    h.expectAll({
        {"Le chat dort.", join({fr(U"l"), {kSpace}, fr(U"ʃa"), {kSpace}, fr(U"dɔʁ"), {punct(".")}})},
        {"", {}},
        {"123 %", {}},
        {"«Oui»", join({{punct("«"), kSpace}, fr(U"ui"), {punct("»")}})},
        // The apostrophe splits: d says nothing, accord still gets its space.
        {"d'accord", join({{kSpace}, fr(U"akkɔʁ")})},
        {"  E\u0301te\u0301 ", fr(U"ete")},
        {"o\u0308a", join({fr(U"o"), {kSpace}, fr(U"a")})},
        {"Œuf ÇA", join({fr(U"œf"), {kSpace}, fr(U"sa")})},
        {"parler hiver mer", join({fr(U"paʁle"), {kSpace}, fr(U"ivɛʁ"), {kSpace}, fr(U"mɛʁ")})},
        {"parfaits", fr(U"paʁfɛ")},
        {"fille ville mille tranquille soleil",
         join({fr(U"fij"), {kSpace}, fr(U"vil"), {kSpace}, fr(U"mil"), {kSpace}, fr(U"tʁ\uE057kil"),
               {kSpace}, fr(U"solɛj")})},
        {"femme accord", join({fr(U"fɛm"), {kSpace}, fr(U"akkɔʁ")})},
        {"Quoi ?", fr(U"kwa"), 63},
    }, "fr");
}

TEST(G2pFrench, WorkedWords) {
    const EngineHandle h;
    ASSERT_TRUE(h.valid());
    const std::vector<std::pair<const char*, std::u32string>> words = {
        {"parler", U"paʁle"}, {"hiver", U"ivɛʁ"}, {"mer", U"mɛʁ"}, {"bien", U"bj\uE056"}, {"fille", U"fij"},
        {"ville", U"vil"}, {"nation", U"nasj\uE058"}, {"question", U"kɛstj\uE058"}, {"eaux", U"o"},
        {"les", U"lə"}, {"maison", U"mɛz\uE058"}, {"femme", U"fɛm"}, {"bonne", U"bon"}, {"bon", U"b\uE058"},
        {"soleil", U"solɛj"}, {"feuille", U"fœj"}, {"enfant", U"\uE057f\uE057"}, {"huit", U"ɥi"},
        {"peur", U"pœʁ"}, {"deux", U"dø"}, {"examen", U"əɡzam\uE057"}, {"taxi", U"taksi"},
        {"garçon", U"ɡaʁs\uE058"}, {"accord", U"akkɔʁ"},
    };
    for (const auto& [word, symbols] : words)
        EXPECT_EQ(h.encode(word, "fr"), expectedDocument(fr(symbols))) << word;
}

}  // namespace
}  // namespace kw::g2ptest
