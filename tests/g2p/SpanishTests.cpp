// Spanish: letters to sounds, syllables and the stress mark.
#include "tests/g2p/EngineTesting.h"

namespace kw::g2ptest {
namespace {

// A word's tokens from its symbols, the mark ˈ included: every token
// carries the number of tokens other than the mark; the mark and the vowel
// right after it carry 2.
std::vector<Token> word(const std::u32string& symbols) {
    int count = 0;
    for (char32_t c : symbols)
        if (c != U'ˈ') ++count;
    std::vector<Token> out;
    for (std::size_t k = 0; k < symbols.size(); ++k) {
        const char32_t c = symbols[k];
        const bool afterMark = k > 0 && symbols[k - 1] == U'ˈ';
        const bool stressed = c == U'ˈ' || (afterMark && std::u32string_view(U"aeiou").find(c) != std::u32string_view::npos);
        out.push_back({utf8(c), {0, stressed ? 2 : 0, count}});
    }
    return out;
}

Token punct(const char* p) {
    return {p, {}};
}

TEST(G2pSpanish, WorkedExampleAndEdgeCases) {
    const EngineHandle h;
    ASSERT_TRUE(h.valid());
    h.expectAll({
        {"Hola, mundo.", join({word(U"ˈola"), {punct(","), kSpace}, word(U"mˈundo"), {punct(".")}})},
        {"", {}},
        {"123 %", {}},
        // No space after ¡: no word came before it.
        {"¡Hola!", join({{punct("¡")}, word(U"ˈola"), {punct("!")}})},
        {"Hola ¿qué tal?", join({word(U"ˈola"), {punct("¿"), kSpace}, word(U"kˈe"), {kSpace}, word(U"tˈal")}), 63},
        {"el perro", join({word(U"el"), {kSpace}, word(U"pˈe\uE01Do")})},
        {"canción", word(U"kansˈion")},
        // The next-to-last syllable of tres is the bare t: no mark.
        {"tres", word(U"tɾes")},
        {"hoy muy y", join({word(U"ˈoi"), {kSpace}, word(U"mˈui"), {kSpace}, word(U"i")})},
        {"rosa alrededor honra Israel pero",
         join({word(U"\uE01Dˈosa"), {kSpace}, word(U"al\uE01Deðeðˈoɾ"), {kSpace}, word(U"ˈon\uE01Da"), {kSpace},
               word(U"is\uE01Daˈel"), {kSpace}, word(U"pˈeɾo")})},
        {"ÁRBOL", word(U"ˈaɾβol")},
        {"a\u0301rbol", word(U"ˈaɾβol")},
        {"qatar", word(U"atˈaɾ")},
        // A word that makes no sound still gets its space.
        {"h hola", join({{kSpace}, word(U"ˈola")})},
    }, "es");
}

TEST(G2pSpanish, LettersThatDependOnTheirNeighbours) {
    const EngineHandle h;
    ASSERT_TRUE(h.valid());
    h.expectAll({
        {"guerra", word(U"ɡˈe\uE01Da")},
        {"pingüino", word(U"pinɡwˈino")},
        {"queso", word(U"kˈeso")},
        {"escena", word(U"esˈena")},
        {"excelente", word(U"ekselˈente")},
        {"chico", word(U"\uE054ˈiko")},
        {"calle", word(U"kˈaʝe")},
        {"niño", word(U"nˈiɲo")},
        {"bebé", word(U"beβˈe")},
        {"dedo", word(U"dˈeðo")},
        {"gato lago", join({word(U"ɡˈato"), {kSpace}, word(U"lˈaɣo")})},
        {"gente jamón", join({word(U"xˈente"), {kSpace}, word(U"xamˈon")})},
        {"zapato", word(U"sapˈato")},
        {"sandía", word(U"sandˈia")},
    }, "es");
}

}  // namespace
}  // namespace kw::g2ptest
