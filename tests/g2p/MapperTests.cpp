// The symbol table, the dispatcher's handling of boundary tokens and the id
// mapper, reached inside the library's own objects.
#include "g2p/src/encode.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kw::g2p {
namespace {

TEST(G2pSymbolTable, CodesRunFromE000AndSkipTheTwoReservedOnes) {
    const auto& entries = symbolTableEntries();
    ASSERT_EQ(entries.size(), 96u);
    const std::vector<std::pair<std::string, char32_t>> landmarks = {
        {"a:", 0xE000}, {"ky", 0xE006}, {"ry", 0xE015}, {"?!", 0xE016}, {"?~", 0xE018}, {"y_vowel", 0xE01E},
        {"p\u02B0", 0xE020}, {"ts", 0xE00F}, {"\u027B\u0329", 0xE045}, {"tone1", 0xE046}, {"tone5", 0xE04A},
        {"p\u031A", 0xE052}, {"t\u0283", 0xE054}, {"\u0289\u02D0", 0xE061},
    };
    for (const auto& [symbol, code] : landmarks) EXPECT_EQ(lookupSymbol(symbol), code) << symbol;
    for (const auto& [symbol, code] : entries) {
        EXPECT_NE(code, 0xE01Fu) << symbol;
        EXPECT_NE(code, 0xE053u) << symbol;
        EXPECT_GE(code, 0xE000u);
        EXPECT_LE(code, 0xE061u);
    }
    // A private-use character is no key, nor is a symbol's prefix.
    EXPECT_EQ(lookupSymbol("\uE006"), std::nullopt);
    EXPECT_EQ(lookupSymbol("tone"), std::nullopt);
}

std::vector<std::string> diagnostics;
void recordDiagnostic(std::string_view message, std::string_view field, std::string_view value) {
    diagnostics.push_back(std::string(message) + " " + std::string(field) + "=" + std::string(value));
}

class G2pMapper : public ::testing::Test {
protected:
    void SetUp() override {
        diagnostics.clear();
        setDiagnosticSink(&recordDiagnostic);
    }
    void TearDown() override { setDiagnosticSink(nullptr); }

    static PhonemeIdMapper mapper(PhonemeIdMap map) {
        auto built = PhonemeIdMapper::build(std::move(map));
        return std::get<PhonemeIdMapper>(std::move(built));
    }
};

TEST_F(G2pMapper, BuildNamesTheFirstMissingSpecialSymbol) {
    const std::vector<std::pair<PhonemeIdMap, std::string>> cases = {
        {{{"$", {2}}, {"_", {0}}}, "phoneme_id_map missing '^' (BOS)"},
        {{{"^", {1}}, {"$", {}}, {"_", {0}}}, "phoneme_id_map missing '$' (EOS)"},
        {{{"^", {1}}, {"$", {2}}}, "phoneme_id_map missing '_' (PAD)"},
    };
    for (const auto& [map, text] : cases) {
        auto built = PhonemeIdMapper::build(map);
        ASSERT_TRUE(std::holds_alternative<std::string>(built)) << text;
        EXPECT_EQ(std::get<std::string>(built), text);
    }
}

TEST_F(G2pMapper, TableSymbolsMapThroughTheirCodeOnly) {
    const PhonemeIdMapper m = mapper({{"^", {1}}, {"$", {2}}, {"_", {0}}, {"k", {10}}, {"y", {11}}, {"x", {12}}});
    // "ky" is a table symbol: its letters are never tried, and the missing
    // U+E006 is reported. "xy" is no symbol: x and y one by one.
    const auto mapped = m.map({"ky", "xy", "xz"}, {ProsodyTriple{1, 2, 3}, std::nullopt, ProsodyTriple{4, 5, 6}}, "$");
    ASSERT_TRUE(mapped);
    EXPECT_EQ(mapped->ids, (std::vector<std::int64_t>{1, 0, 0, 12, 11, 0, 12, 0, 2}));
    EXPECT_EQ(mapped->triples[5], (ProsodyTriple{0, 0, 0}));
    EXPECT_EQ(mapped->triples[6], (ProsodyTriple{4, 5, 6}));
    EXPECT_THAT(diagnostics, ::testing::ElementsAre("unknown symbol dropped phoneme=\uE006",
                                                    "unknown symbol dropped phoneme=z"));
}

TEST_F(G2pMapper, ClosingIdComesFromTheMarkerOrItsCode) {
    const PhonemeIdMapper m = mapper({{"^", {1}}, {"$", {2}}, {"_", {0}}, {"\uE016", {40}}});
    EXPECT_EQ(m.map({}, {}, "\uE016")->ids, (std::vector<std::int64_t>{1, 0, 40}));
    EXPECT_EQ(m.map({}, {}, "?!")->ids, (std::vector<std::int64_t>{1, 0, 40}));
    EXPECT_EQ(m.map({}, {}, "?"), std::nullopt);
}

TEST(G2pDispatch, BoundaryTokensLeaveAndTheLastEndMarkerWins) {
    const ProsodyTriple t{1, 1, 1};
    struct Case {
        std::vector<std::string> tokens;
        std::vector<std::optional<ProsodyTriple>> prosody;
        std::vector<std::string> kept;
        std::string marker;
    };
    const std::vector<Case> cases = {
        {{"a", "?"}, {t, t}, {"a"}, "?"},
        {{"a", "?", "$"}, {t, t, t}, {"a"}, "$"},
        {{"^", "a", "^"}, {t, t, t}, {"a"}, "$"},
        {{"a", "\uE017", "b"}, {t, std::nullopt, t}, {"a", "b"}, "\uE017"},
        // The spellings "?." and "?!" are no boundary tokens; their codes are.
        {{"?.", "?!"}, {t, t}, {"?.", "?!"}, "$"},
        // Five tokens and four prosody entries: the fifth is never seen.
        {{"a", "b", "c", "d", "?"}, {t, t, t, t}, {"a", "b", "c", "d"}, "$"},
        {{"a", "b"}, {t, t, t}, {"a", "b"}, "$"},
    };
    for (const Case& c : cases) {
        const KeptTokens kept = keepTokens(EngineOutput{c.tokens, c.prosody});
        EXPECT_EQ(kept.tokens, c.kept);
        EXPECT_EQ(kept.prosody.size(), kept.tokens.size());
        EXPECT_EQ(kept.endMarker, c.marker);
    }
}

class PlainEngine final : public G2pEngine {
public:
    std::optional<EngineOutput> phonemize(std::string_view) const override { return EngineOutput{}; }
    std::string languageCode() const override { return "xx"; }
};

TEST(G2pInputCheck, BoundsTheLengthAndRemovesControlCharacters) {
    const PlainEngine engine;
    const InputCheckResult tooLong = engine.inputCheck(std::string(10001, 'a'));
    EXPECT_FALSE(tooLong.text);
    EXPECT_EQ(tooLong.error, "input too long: 10001 chars (max 10000)");
    // Characters, not bytes nor scalar values: a letter with its combining
    // accent is one character.
    std::string wide;
    for (int i = 0; i < 10000; ++i) wide += "好";
    EXPECT_EQ(engine.inputCheck(wide).text, wide);
    std::string accented;
    for (int i = 0; i < 10000; ++i) accented += "e\u0301";
    EXPECT_EQ(engine.inputCheck(accented).text, accented);
    EXPECT_EQ(engine.inputCheck(accented + "e\u0301").error, "input too long: 10001 chars (max 10000)");
    EXPECT_EQ(engine.inputCheck("a\tb\nc\rd\x01" "e\x7F" "f\u0085g\u00A0h").text, "a\tb\nc\rdefg\u00A0h");
}

}  // namespace
}  // namespace kw::g2p
