// The Japanese label reader over label lists written here: which labels
// become which tokens, the accent marks, the end mark and the nasal rule.
#include "g2p/src/japanese/engine.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kw::g2p::japanese {
namespace {

// A label of the analyser's layout for phoneme p with the given A field.
std::string label(const std::string& p, const std::string& a1 = "xx", const std::string& a2 = "xx",
                  const std::string& a3 = "xx") {
    return "xx^xx-" + p + "+xx=xx/A:" + a1 + "+" + a2 + "+" + a3 + "/B:xx-xx_xx/C:xx_xx+xx/K:xx+xx-xx";
}
std::string sil() {
    return label("sil");
}

class FixedLabels final : public LabelSource {
public:
    explicit FixedLabels(std::variant<std::vector<std::string>, std::string> result) : result_(std::move(result)) {}
    std::variant<std::vector<std::string>, std::string> labels(std::string_view) const override { return result_; }

private:
    std::variant<std::vector<std::string>, std::string> result_;
};

// One expected token; no triple for marks and unreadable A fields.
struct Expected {
    Expected(std::string t, std::optional<ProsodyTriple> p = std::nullopt) : token(std::move(t)), triple(p) {}
    std::string token;
    std::optional<ProsodyTriple> triple;
};

std::vector<Expected> read(const std::vector<std::string>& labels, const std::string& text = "") {
    const JapaneseEngine engine(std::make_unique<FixedLabels>(labels));
    const std::optional<EngineOutput> out = engine.phonemize(text);
    EXPECT_TRUE(out.has_value());
    std::vector<Expected> tokens;
    if (!out) return tokens;
    EXPECT_EQ(out->tokens.size(), out->prosody.size());
    for (std::size_t k = 0; k < out->tokens.size(); ++k) tokens.push_back({out->tokens[k], out->prosody[k]});
    return tokens;
}

std::string show(const std::vector<Expected>& tokens) {
    std::string out;
    for (const Expected& e : tokens) {
        out += e.token;
        if (e.triple) out += "(" + std::to_string(e.triple->a1) + "," + std::to_string(e.triple->a2) + "," +
                             std::to_string(e.triple->a3) + ")";
        out += " ";
    }
    return out;
}

ProsodyTriple T(int a1, int a2, int a3) {
    return {a1, a2, a3};
}

TEST(G2pJapaneseEngine, LabelsToTokensAndMarks) {
    struct Case {
        const char* name;
        std::vector<std::string> labels;
        std::vector<Expected> tokens;
        std::string text = "";
    };
    const std::vector<Case> cases = {
        {"silences at both ends",
         {sil(), label("k", "-1", "1", "2"), label("o", "-1", "1", "2"), sil()},
         {{"^"}, {"k", T(-1, 1, 2)}, {"o", T(-1, 1, 2)}, {"$"}}},
        // A consonant reads the a2 of its own mora's vowel as a2next.
        {"one-mora phrase", {label("k", "0", "1", "1"), label("o", "0", "1", "1"), label("a", "0", "1", "1")},
         {{"k", T(0, 1, 1)}, {"#"}, {"o", T(0, 1, 1)}, {"#"}, {"a", T(0, 1, 1)}}},
        {"a silence inside adds nothing", {sil(), label("a", "-1", "1", "2"), sil(), label("i", "0", "2", "1"), sil()},
         {{"^"}, {"a", T(-1, 1, 2)}, {"i", T(0, 2, 1)}, {"$"}}},
        {"a single silence", {sil()}, {{"^"}}},
        {"no labels", {}, {}},
        // A1 = 0 and A2 = A3 would give "]" and "#"; the pause has no a2.
        {"pause", {sil(), label("a", "0", "1", "1"), label("pau"), label("i", "1", "1", "1"), sil()},
         {{"^"}, {"a", T(0, 1, 1)}, {"_"}, {"i", T(1, 1, 1)}, {"$"}}},
        {"the worked example: no mark", {label("o", "-3", "2", "4"), label("N", "-2", "3", "3")},
         {{"o", T(-3, 2, 4)}, {"\uE01C", T(-2, 3, 3)}}},
        {"fall after the nucleus, then a rise", {label("a", "0", "1", "3"), label("i", "1", "2", "2")},
         {{"a", T(0, 1, 3)}, {"]"}, {"["}, {"i", T(1, 2, 2)}}},
        {"phrase end", {label("a", "-1", "2", "2"), label("i", "0", "1", "1")},
         {{"a", T(-1, 2, 2)}, {"#"}, {"i", T(0, 1, 1)}}},
        {"fall then phrase end need different a2next", {label("a", "0", "2", "2"), label("i", "0", "3", "1")},
         {{"a", T(0, 2, 2)}, {"]"}, {"i", T(0, 3, 1)}}},
        // The boundary test compares A2 with A3, not A3 with 1.
        {"A3 of 1 alone is no boundary", {label("a", "-2", "3", "1"), label("i", "0", "1", "1")},
         {{"a", T(-2, 3, 1)}, {"i", T(0, 1, 1)}}},
        {"the last phoneme sees a2next -1", {label("a", "0", "1", "1")}, {{"a", T(0, 1, 1)}}},
        {"unreadable A fields give no prosody and no mark",
         {label("a", "xx", "1", "1"), label("e", "--1", "1", "1"), label("i", "0", "2147483648", "1"),
          label("o", "0", "1", "1"), label("u", "0", "2", "2")},
         {{"a"}, {"e"}, {"i"}, {"o", T(0, 1, 1)}, {"]"}, {"["}, {"u", T(0, 2, 2)}}},
        {"the range of a signed 32-bit value", {label("a", "-2147483648", "2147483647", "2147483647")},
         {{"a", T(-2147483648, 2147483647, 2147483647)}}},
        {"a label without a phoneme is skipped", {"garbage", label("a", "0", "1", "1"), "a+b"},
         {{"a", T(0, 1, 1)}}},
        {"symbols become their characters",
         {sil(), label("ky", "0", "1", "3"), label("cl", "0", "1", "3"), label("N", "1", "2", "2"),
          label("m", "2", "3", "1"), sil()},
         {{"^"}, {"\uE006", T(0, 1, 3)}, {"\uE005", T(0, 1, 3)}, {"]"}, {"["}, {"\uE019", T(1, 2, 2)},
          {"m", T(2, 3, 1)},
          {"\uE016"}},
         "ですか?!"},
    };
    for (const Case& c : cases) {
        const std::vector<Expected> got = read(c.labels, c.text);
        EXPECT_EQ(show(got), show(c.tokens)) << c.name;
    }
}

TEST(G2pJapaneseEngine, EndMarkByHowTheTextEnds) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"本当?!", "?!"},          {"本当！？", "?!"},     {"本当？！", "?!"},     {"本当?.", "?."},
        {"本当。？", "?."},        {"本当？。", "?."},     {"本当?~", "?~"},       {"本当～？", "?~"},
        {"本当？～", "?~"},        {"本当?", "?"},         {"本当？", "?"},        {"本当？ \u3000\n", "?"},
        {"本当!", "$"},            {"本当！", "$"},        {"本当。", "$"},        {"", "$"},
        {"  ", "$"},               {"？本当", "$"},        {"!?", "?"},            {"~?", "?"},
    };
    for (const auto& [text, mark] : cases) EXPECT_EQ(endMarkOf(text), mark) << text;
    // Through phonemize, the last silence takes the mark of the whole text.
    EXPECT_EQ(show(read({sil(), sil()}, "本当？")), "^ ? ");
    EXPECT_EQ(show(read({sil(), sil()}, "本当～？")), "^ \uE018 ");
}

TEST(G2pJapaneseEngine, NasalTakesThePlaceOfTheNextOnsetAcrossMarks) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"N", "#", "[", "m", "a"}, "N_m"},   {{"N", "py"}, "N_m"},   {{"N", "]", "_", "t"}, "N_n"},
        {{"N", "ch"}, "N_n"},                 {{"N", "$", "gw"}, "N_ng"}, {{"N", "k"}, "N_ng"},
        {{"N", "a"}, "N_uvular"},             {{"N", "s"}, "N_uvular"}, {{"N"}, "N_uvular"},
        {{"N", "?!", "^"}, "N_uvular"},       {{"N", "N", "b"}, "N_uvular"},
    };
    for (const auto& [tokens, first] : cases) {
        std::vector<std::string> rewritten = tokens;
        assignNasalAllophones(rewritten);
        ASSERT_EQ(rewritten.size(), tokens.size());
        EXPECT_EQ(rewritten[0], first) << tokens.size() << " tokens, then " << (tokens.size() > 1 ? tokens[1] : "");
        for (std::size_t k = 1; k < tokens.size(); ++k)
            if (tokens[k] != "N") {
                EXPECT_EQ(rewritten[k], tokens[k]);
            }
    }
    EXPECT_EQ(labelA2(label("a", "-1", "12", "3")), 12);
    EXPECT_EQ(labelA2(label("pau")), std::nullopt);
}

TEST(G2pJapaneseEngine, AnAnalyserFailureFailsTheUtterance) {
    const JapaneseEngine engine(std::make_unique<FixedLabels>(std::string("MeCab cannot analyse the text")));
    EXPECT_EQ(engine.phonemize("x"), std::nullopt);
    const auto result = engine.phonemizeOrError("x");
    ASSERT_TRUE(std::holds_alternative<std::string>(result));
    EXPECT_EQ(std::get<std::string>(result), "MeCab cannot analyse the text");
    EXPECT_EQ(engine.languageCode(), "ja");
    EXPECT_EQ(engine.code(), "ja");
}

}  // namespace
}  // namespace kw::g2p::japanese
