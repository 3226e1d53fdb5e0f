// Portuguese: letters to sounds, the stressed nucleus and the word-final
// rewrites.
#include "tests/g2p/EngineTesting.h"

namespace kw::g2ptest {
namespace {

const Token kComma{",", {}};

TEST(G2pPortuguese, WorkedExampleAndEdgeCases) {
    const EngineHandle h;
    ASSERT_TRUE(h.valid());
    h.expectAll({
        {"Olá, tudo bem?", join({stressedWord(U"ola", 2), {kComma, kSpace}, stressedWord(U"tudu", 1), {kSpace},
                                 stressedWord(U"bẽ", 1)}), 63},
        // Unlike Spanish, a word after a leading mark gets its space.
        {"¡Olá!", join({{{"¡", {}}, kSpace}, stressedWord(U"ola", 2), {{"!", {}}}})},
        {"", {}},
        {"123", {}},
        {"cidade", stressedWord(U"sida\uE055i", 3)},
        {"noite", stressedWord(U"noi\uE054i", 2)},
        {"não", stressedWord(U"nãu", 1)},
        {"coração", stressedWord(U"koɾasãu", 5)},
        {"mãe", stressedWord(U"mãi", 1)},
        {"quando", stressedWord(U"kwãdu", 2)},
        {"que", stressedWord(U"ke", 1)},
        // A one-token word is never reduced; in de the e is stressed.
        {"de e o", join({stressedWord(U"de", 1), {kSpace}, stressedWord(U"e", 0), {kSpace}, stressedWord(U"o", 0)})},
        {"Brasil", stressedWord(U"bʁaziw", 4)},
        {"sol", stressedWord(U"sow", 1)},
        {"filho", stressedWord(U"fiʎu", 1)},
        {"banho", stressedWord(U"baɲu", 1)},
        {"exemplo", stressedWord(U"ezẽplu", 2)},
        {"táxi", stressedWord(U"tazi", 1)},
        {"chave", stressedWord(U"ʃavi", 1)},
        {"rato carro caro outro", join({stressedWord(U"ʁatu", 1), {kSpace}, stressedWord(U"kaʁu", 1), {kSpace},
                                        stressedWord(U"kaɾu", 1), {kSpace}, stressedWord(U"otʁu", 0)})},
        {"jovens falam falar jardim", join({stressedWord(U"ʒovẽs", 1), {kSpace}, stressedWord(U"falã", 1), {kSpace},
                                            stressedWord(U"falaʁ", 3), {kSpace}, stressedWord(U"ʒaʁ\uE055ĩ", 4)})},
        // Decomposed accents are read as the precomposed letters.
        {"OLA\u0301", stressedWord(U"ola", 2)},
    }, "pt");
}

TEST(G2pPortuguese, LettersThatDependOnTheirNeighbours) {
    const EngineHandle h;
    ASSERT_TRUE(h.valid());
    h.expectAll({
        {"guerra", stressedWord(U"ɡeʁa", 1)},
        {"água", stressedWord(U"aɡua", 0)},
        {"gente", stressedWord(U"ʒẽ\uE054i", 1)},
        {"aqui", stressedWord(U"aki", 2)},
        {"casa", stressedWord(U"kaza", 1)},
        {"nascer", stressedWord(U"naseʁ", 3)},
        {"pássaro", stressedWord(U"pasaɾu", 1)},
        {"caça", stressedWord(U"kasa", 1)},
        {"café", stressedWord(U"kafɛ", 3)},
        {"avó", stressedWord(U"avɔ", 2)},
        {"hora", stressedWord(U"oɾa", 0)},
    }, "pt");
}

}  // namespace
}  // namespace kw::g2ptest
