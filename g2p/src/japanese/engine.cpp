#include "g2p/src/japanese/engine.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <array>
#include <charconv>
#include <limits>
#include <new>
#include <set>
#include <stdexcept>

namespace kw::g2p::japanese {
namespace {

// The four label patterns, compiled once per process. A RegexPattern is
// immutable and may be shared; each search makes its own matcher.
struct LabelPatterns {
    std::unique_ptr<icu::RegexPattern> phoneme;
    std::unique_ptr<icu::RegexPattern> a1;
    std::unique_ptr<icu::RegexPattern> a2;
    std::unique_ptr<icu::RegexPattern> a3;
};

std::unique_ptr<icu::RegexPattern> compile(const char* name, const char16_t* pattern) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError where{};
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(icu::UnicodeString(pattern), 0, where, status));
    // The patterns are constants: failing here is a fault in this file.
    if (U_FAILURE(status) || !compiled) throw std::logic_error(std::string("cannot compile ") + name);
    return compiled;
}

const LabelPatterns& patterns() {
    static const LabelPatterns built{
        compile("RE_PHONEME", u"-([^+]+)\\+"),
        compile("RE_A1", u"/A:([\\d-]+)\\+"),
        compile("RE_A2", u"\\+([0-9]+)\\+"),
        compile("RE_A3", u"\\+([0-9]+)/"),
    };
    return built;
}

// Group 1 of the leftmost match of the matcher's pattern, or nullopt. The
// matcher is reused across labels: making one per search costs more than
// the search.
std::optional<std::string> firstGroup(icu::RegexMatcher& matcher, const icu::UnicodeString& label) {
    UErrorCode status = U_ZERO_ERROR;
    matcher.reset(label);
    if (!matcher.find(status) || U_FAILURE(status)) return std::nullopt;
    const icu::UnicodeString group = matcher.group(1, status);
    if (U_FAILURE(status)) return std::nullopt;
    std::string out;
    group.toUTF8String(out);
    return out;
}

std::unique_ptr<icu::RegexMatcher> matcherOf(const icu::RegexPattern& pattern) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(status));
    if (U_FAILURE(status) || !matcher) throw std::bad_alloc();
    return matcher;
}

// A signed 32-bit decimal: an optional sign, then one or more ASCII digits.
std::optional<std::int32_t> parseInt32(std::string_view value) {
    bool negative = false;
    if (!value.empty() && (value[0] == '+' || value[0] == '-')) {
        negative = value[0] == '-';
        value.remove_prefix(1);
    }
    if (value.empty()) return std::nullopt;
    for (char c : value)
        if (c < '0' || c > '9') return std::nullopt;
    // Read the magnitude as 64 bits so that -2147483648 fits before the sign.
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), magnitude);
    if (error != std::errc() || end != value.data() + value.size()) return std::nullopt;
    const std::uint64_t limit = negative ? 2147483648ULL : 2147483647ULL;
    if (magnitude > limit) return std::nullopt;
    return static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(magnitude)
                                              : static_cast<std::int64_t>(magnitude));
}

std::optional<std::int32_t> groupValue(icu::RegexMatcher& matcher, const icu::UnicodeString& label) {
    const std::optional<std::string> group = firstGroup(matcher, label);
    if (!group) return std::nullopt;
    return parseInt32(*group);
}

icu::UnicodeString unicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}

struct NasalSets {
    std::set<std::string, std::less<>> marks{"_", "#", "[", "]", "^", "$", "?", "?!", "?.", "?~"};
    std::set<std::string, std::less<>> bilabial{"m", "my", "b", "by", "p", "py"};
    std::set<std::string, std::less<>> alveolar{"n", "ny", "t", "ty", "d", "dy", "ts", "ch"};
    std::set<std::string, std::less<>> velar{"k", "ky", "kw", "g", "gy", "gw"};
};

const NasalSets& nasalSets() {
    static const NasalSets sets;
    return sets;
}

std::u32string trimWhiteSpace(std::u32string_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && isUnicodeWhiteSpace(text[begin])) ++begin;
    while (end > begin && isUnicodeWhiteSpace(text[end - 1])) --end;
    return std::u32string(text.substr(begin, end - begin));
}

}  // namespace

std::string endMarkOf(std::string_view text) {
    const std::u32string trimmed = trimWhiteSpace(decodeUtf8(text));
    const auto endsWith = [&](std::u32string_view ending) {
        return trimmed.size() >= ending.size() && trimmed.compare(trimmed.size() - ending.size(), ending.size(), ending) == 0;
    };
    struct Row {
        const char* mark;
        std::array<std::u32string_view, 3> endings;
    };
    static constexpr std::array<Row, 4> rows{{
        {"?!", {U"?!", U"\uFF01\uFF1F", U"\uFF1F\uFF01"}},
        {"?.", {U"?.", U"\u3002\uFF1F", U"\uFF1F\u3002"}},
        {"?~", {U"?~", U"\uFF5E\uFF1F", U"\uFF1F\uFF5E"}},
        {"?", {U"?", U"\uFF1F", U""}},
    }};
    for (const Row& row : rows)
        for (std::u32string_view ending : row.endings)
            if (!ending.empty() && endsWith(ending)) return row.mark;
    return "$";
}

std::optional<std::int32_t> labelA2(std::string_view label) {
    const std::unique_ptr<icu::RegexMatcher> matcher = matcherOf(*patterns().a2);
    return groupValue(*matcher, unicode(label));
}

void assignNasalAllophones(std::vector<std::string>& tokens) {
    const NasalSets& sets = nasalSets();
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i] != "N") continue;
        std::string_view next;
        for (std::size_t k = i + 1; k < tokens.size(); ++k) {
            if (!sets.marks.contains(tokens[k])) {
                next = tokens[k];
                break;
            }
        }
        if (sets.bilabial.contains(next))
            tokens[i] = "N_m";
        else if (sets.alveolar.contains(next))
            tokens[i] = "N_n";
        else if (sets.velar.contains(next))
            tokens[i] = "N_ng";
        else
            tokens[i] = "N_uvular";
    }
}

std::optional<EngineOutput> JapaneseEngine::phonemize(std::string_view text) const {
    auto result = phonemizeOrError(text);
    if (auto* output = std::get_if<EngineOutput>(&result)) return std::move(*output);
    return std::nullopt;
}

std::variant<EngineOutput, std::string> JapaneseEngine::phonemizeOrError(std::string_view text) const {
    auto analysed = analyser_->labels(text);
    if (auto* error = std::get_if<std::string>(&analysed)) return std::move(*error);
    const std::vector<std::string>& labels = std::get<std::vector<std::string>>(analysed);
    const LabelPatterns& re = patterns();
    const std::unique_ptr<icu::RegexMatcher> phonemeOf = matcherOf(*re.phoneme), a1Of = matcherOf(*re.a1),
                                             a2Of = matcherOf(*re.a2), a3Of = matcherOf(*re.a3);

    EngineOutput out;
    const auto add = [&](std::string token, std::optional<ProsodyTriple> triple = std::nullopt) {
        out.tokens.push_back(std::move(token));
        out.prosody.push_back(triple);
    };
    const std::size_t n = labels.size();
    // The next label's a2 is needed for every phoneme: read each label once.
    std::vector<icu::UnicodeString> texts;
    texts.reserve(n);
    for (const std::string& label : labels) texts.push_back(unicode(label));

    for (std::size_t i = 0; i < n; ++i) {
        const std::optional<std::string> phoneme = firstGroup(*phonemeOf, texts[i]);
        if (!phoneme) continue;
        if (*phoneme == "sil") {
            if (i == 0)
                add("^");
            else if (i == n - 1)
                add(endMarkOf(text));
            continue;
        }
        if (*phoneme == "pau") {
            add("_");
            continue;
        }
        const std::optional<std::int32_t> a1 = groupValue(*a1Of, texts[i]);
        const std::optional<std::int32_t> a2 = groupValue(*a2Of, texts[i]);
        const std::optional<std::int32_t> a3 = groupValue(*a3Of, texts[i]);
        if (!a1 || !a2 || !a3) {
            add(*phoneme);
            continue;
        }
        add(*phoneme, ProsodyTriple{*a1, *a2, *a3});
        std::int32_t a2next = -1;
        if (i + 1 < n)
            if (const auto next = groupValue(*a2Of, texts[i + 1])) a2next = *next;
        // Widened so that a2 at the top of the range does not overflow.
        const std::int64_t after = static_cast<std::int64_t>(*a2) + 1;
        if (*a1 == 0 && a2next == after) add("]");
        if (*a2 == *a3 && a2next == 1)
            add("#");
        else if (*a2 == 1 && a2next == 2)
            add("[");
    }

    assignNasalAllophones(out.tokens);
    for (std::string& token : out.tokens) token = convertSymbol(std::move(token));
    return out;
}

}  // namespace kw::g2p::japanese
