// French by hand-written letter-to-sound rules, read left to right over each
// word; the last vowel of a word carries the stress in its prosody.
#include "g2p/src/encode.h"
#include "g2p/src/engines.h"

#include <array>

namespace kw::g2p {
namespace {

// The table's codes of "y_vowel", "ɛ̃", "ɑ̃" and "ɔ̃".
constexpr char32_t kY = 0xE01E;
constexpr char32_t kNasalE = 0xE056;
constexpr char32_t kNasalA = 0xE057;
constexpr char32_t kNasalO = 0xE058;

constexpr char32_t kSchwa = 0x0259;
constexpr char32_t kOpenE = 0x025B;
constexpr char32_t kOpenO = 0x0254;
constexpr char32_t kOe = 0x0153;
constexpr char32_t kSlashedO = 0x00F8;
constexpr char32_t kTurnedH = 0x0265;
constexpr char32_t kR = 0x0281;
constexpr char32_t kEsh = 0x0283;
constexpr char32_t kEzh = 0x0292;
constexpr char32_t kPalatalN = 0x0272;
constexpr char32_t kG = 0x0261;

bool isVowelLetter(char32_t c) {
    return std::u32string_view(U"aeiouyàâæèéêëîïôùûüœ").find(c) != std::u32string_view::npos;
}

bool isConsonantLetter(char32_t c) {
    return std::u32string_view(U"bcdfghjklmnpqrstvwxz").find(c) != std::u32string_view::npos;
}

bool isSilentFinal(char32_t c) {
    return std::u32string_view(U"dghmnpstxz").find(c) != std::u32string_view::npos;
}

bool isFrontVowel(char32_t c) {
    return std::u32string_view(U"eiyèéêëîï").find(c) != std::u32string_view::npos;
}

bool isFrenchLetter(char32_t c) {
    return (c >= U'a' && c <= U'z') ||
           std::u32string_view(U"àâæçèéêëîïñôùûüœ").find(c) != std::u32string_view::npos;
}

bool isFrenchPunctuation(char32_t c) {
    switch (c) {
    case U'!': case U',': case U'.': case U':': case U';': case U'?':
    case 0x00A1: case 0x00AB: case 0x00BB: case 0x00BF: case 0x2013: case 0x2014: case 0x2026:
        return true;
    default:
        return false;
    }
}

bool isStressedVowel(char32_t c) {
    switch (c) {
    case U'a': case U'e': case U'i': case U'o': case U'u':
    case kSlashedO: case kOe: case kOpenO: case kSchwa: case kOpenE:
    case kY: case kNasalE: case kNasalA: case kNasalO:
        return true;
    default:
        return false;
    }
}

bool isFinalErException(std::u32string_view word) {
    static constexpr std::array<std::u32string_view, 13> words = {
        U"amer", U"hiver", U"enfer", U"super", U"laser", U"cancer", U"master",
        U"poster", U"leader", U"hamster", U"cluster", U"starter", U"transfer",
    };
    for (auto w : words)
        if (w == word) return true;
    return false;
}

std::u32string normalizeFrenchText(std::u32string_view text) {
    // 1. Precomposed letters for a base and its combining mark.
    std::u32string composed;
    composed.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        const char32_t mark = i + 1 < text.size() ? text[i + 1] : 0;
        char32_t result = 0;
        const auto pick = [&](std::u32string_view bases, std::u32string_view results) {
            const std::size_t at = bases.find(c);
            if (at != std::u32string_view::npos) result = results[at];
        };
        switch (mark) {
        case 0x0300: pick(U"AEUaeu", U"ÀÈÙàèù"); break;
        case 0x0301: pick(U"Ee", U"Éé"); break;
        case 0x0302: pick(U"AEIOUaeiou", U"ÂÊÎÔÛâêîôû"); break;
        case 0x0303: pick(U"Nn", U"Ññ"); break;
        case 0x0308: pick(U"EIUeiu", U"ËÏÜëïü"); break;
        case 0x0327: pick(U"Cc", U"Çç"); break;
        default: break;
        }
        if (result) {
            composed.push_back(result);
            ++i;
        } else {
            composed.push_back(c);
        }
    }
    // 2. Lower case, and runs of white space as one space, none at the ends.
    std::u32string out;
    out.reserve(composed.size());
    for (char32_t c : composed) {
        if (c == U'\t' || c == U'\n' || c == U'\r' || c == U' ') {
            if (!out.empty() && out.back() != U' ') out.push_back(U' ');
            continue;
        }
        if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xDE))
            c += 0x20;
        else if (c == 0x0152)
            c = 0x0153;
        // 3. Apostrophes split words.
        if (c == U'\'' || c == 0x2018 || c == 0x2019) c = U' ';
        out.push_back(c);
    }
    if (!out.empty() && out.back() == U' ') out.pop_back();
    return out;
}

std::u32string frenchWordToPhonemes(std::u32string_view w) {
    const std::size_t n = w.size();
    const auto at = [&](std::size_t k) -> char32_t { return k < n ? w[k] : 0; };
    const auto matches = [&](std::size_t k, std::u32string_view pattern) {
        return w.substr(k).starts_with(pattern);
    };
    // The position after the pattern is past the end or holds no vowel letter.
    const auto endOrNonVowel = [&](std::size_t k) { return k >= n || !isVowelLetter(w[k]); };
    const auto matchesThenEnd = [&](std::size_t k, std::u32string_view pattern) {
        return matches(k, pattern) && endOrNonVowel(k + pattern.size());
    };
    const auto nasalAt = [&](std::size_t k) {
        if (k >= n || (w[k] != U'n' && w[k] != U'm')) return false;
        return k + 1 == n || (!isVowelLetter(w[k + 1]) && w[k + 1] != w[k]);
    };
    std::size_t vowelLetters = 0;
    for (char32_t c : w)
        if (isVowelLetter(c)) ++vowelLetters;
    std::size_t effectiveEnd = n;
    if (w.ends_with(U"es"))
        effectiveEnd = n - 2;
    else if (w.ends_with(U"e"))
        effectiveEnd = n - 1;

    std::u32string out;
    // The eu reading, shared by e and œ: open before a sounding consonant.
    const auto eu = [&](std::size_t k) {
        const char32_t after = at(k + 2);
        out.push_back(isConsonantLetter(after) && !isSilentFinal(after) ? kOe : kSlashedO);
    };

    std::size_t i = 0;
    while (i < n) {
        const char32_t c = w[i];
        if (c == U'e' && i + 2 == n && w[n - 1] == U'r' && vowelLetters >= 2 && !isFinalErException(w)) {
            out.push_back(U'e');
            return out;
        }
        switch (c) {
        case U'e':
            if (matches(i, U"eau")) {
                out.push_back(U'o');
                i += 3;
            } else if (i + 6 == n && matches(i, U"euille")) {
                out += {kOe, U'j'};
                i += 6;
            } else if (i + 3 == n && matches(i, U"eil")) {
                out += {kOpenE, U'j'};
                i += 3;
            } else if (matchesThenEnd(i, U"eille")) {
                out += {kOpenE, U'j'};
                i += 5;
            } else if (matchesThenEnd(i, U"ein") || matchesThenEnd(i, U"eim")) {
                out.push_back(kNasalE);
                i += 3;
            } else if (nasalAt(i + 1)) {
                out.push_back(kNasalA);
                i += 2;
            } else if (matches(i, U"ei")) {
                out.push_back(kOpenE);
                i += 2;
            } else if (matches(i, U"eu")) {
                eu(i);
                i += 2;
            } else if (i + 1 == n) {
                return out;
            } else if (isConsonantLetter(at(i + 1)) && isConsonantLetter(at(i + 2))) {
                out.push_back(kOpenE);
                i += 1;
            } else if (i + 2 == n && isConsonantLetter(w[i + 1]) && !isSilentFinal(w[i + 1])) {
                out.push_back(kOpenE);
                i += 1;
            } else {
                out.push_back(kSchwa);
                i += 1;
            }
            break;
        case U'o':
            if (matchesThenEnd(i, U"ouille")) {
                out += {U'u', U'j'};
                i += 6;
            } else if (matchesThenEnd(i, U"oin")) {
                out += {U'w', kNasalE};
                i += 3;
            } else if (nasalAt(i + 1)) {
                out.push_back(kNasalO);
                i += 2;
            } else if (matches(i, U"oi")) {
                out += {U'w', U'a'};
                i += 2;
            } else if (matches(i, U"ou")) {
                out.push_back(U'u');
                i += 2;
            } else {
                bool closed = i + 1 < effectiveEnd;
                bool sounding = false;
                for (std::size_t k = i + 1; k < effectiveEnd && closed; ++k) {
                    if (!isConsonantLetter(w[k])) closed = false;
                    if (!isSilentFinal(w[k])) sounding = true;
                }
                out.push_back(closed && sounding ? kOpenO : U'o');
                i += 1;
            }
            break;
        case U'a':
            if (matchesThenEnd(i, U"aille")) {
                out += {U'a', U'j'};
                i += 5;
            } else if (matchesThenEnd(i, U"ain") || matchesThenEnd(i, U"aim")) {
                out.push_back(kNasalE);
                i += 3;
            } else if (nasalAt(i + 1)) {
                out.push_back(kNasalA);
                i += 2;
            } else if (matches(i, U"au")) {
                out.push_back(U'o');
                i += 2;
            } else if (matches(i, U"ai")) {
                out.push_back(kOpenE);
                i += 2;
            } else {
                out.push_back(U'a');
                i += 1;
            }
            break;
        case U'i':
            if (matchesThenEnd(i, U"ien")) {
                out += {U'j', kNasalE};
                i += 3;
            } else if (matchesThenEnd(i, U"ille")) {
                const bool keepsL = w == U"ville" || w == U"mille" || w == U"tranquille";
                out += {U'i', keepsL ? U'l' : U'j'};
                i += 4;
            } else if (nasalAt(i + 1)) {
                out.push_back(kNasalE);
                i += 2;
            } else if (i + 1 < n && isVowelLetter(w[i + 1])) {
                out.push_back(i + 2 == n && w[i + 1] == U'e' ? U'i' : U'j');
                i += 1;
            } else {
                out.push_back(U'i');
                i += 1;
            }
            break;
        case U'u':
            if (nasalAt(i + 1)) {
                out.push_back(kNasalE);
                i += 2;
            } else if (matches(i, U"ui")) {
                out += {kTurnedH, U'i'};
                i += 2;
            } else {
                out.push_back(kY);
                i += 1;
            }
            break;
        case U'y':
            if (nasalAt(i + 1)) {
                out.push_back(kNasalE);
                i += 2;
            } else {
                out.push_back(i + 1 < n && isVowelLetter(w[i + 1]) ? U'j' : U'i');
                i += 1;
            }
            break;
        case U'à': case U'â': out.push_back(U'a'); i += 1; break;
        case U'è': case U'ê': case U'ë': out.push_back(kOpenE); i += 1; break;
        case U'é': case U'æ': out.push_back(U'e'); i += 1; break;
        case U'î': case U'ï': out.push_back(U'i'); i += 1; break;
        case U'ô': out.push_back(U'o'); i += 1; break;
        case U'ù': case U'û': case U'ü': out.push_back(kY); i += 1; break;
        case U'œ':
            if (at(i + 1) == U'u') {
                eu(i);
                i += 2;
            } else {
                out.push_back(kOe);
                i += 1;
            }
            break;
        case U'c':
            if (at(i + 1) == U'h') {
                out.push_back(kEsh);
                i += 2;
            } else {
                out.push_back(isFrontVowel(at(i + 1)) ? U's' : U'k');
                i += 1;
            }
            break;
        case U'ç': out.push_back(U's'); i += 1; break;
        case U'g':
            if (at(i + 1) == U'n') {
                out.push_back(kPalatalN);
                i += 2;
            } else if (at(i + 1) == U'u' && isFrontVowel(at(i + 2))) {
                out.push_back(kG);
                i += 2;
            } else {
                out.push_back(isFrontVowel(at(i + 1)) ? kEzh : kG);
                i += 1;
            }
            break;
        case U'h': i += 1; break;
        case U'j': out.push_back(kEzh); i += 1; break;
        case U'q':
            if (at(i + 1) == U'u') {
                out.push_back(U'k');
                i += 2;
            } else {
                i += 1;
            }
            break;
        case U'r':
            out.push_back(kR);
            i += at(i + 1) == U'r' ? 2 : 1;
            break;
        case U'x': {
            const std::u32string_view rest = w.substr(i + 1);
            if (i + 1 == n) return out;
            if (rest == U"e" || rest == U"es") {
                i += 1;
            } else if (i > 0 && w[i - 1] == U'e' && isVowelLetter(w[i + 1])) {
                out += {kG, U'z'};
                i += 1;
            } else {
                out += {U'k', U's'};
                i += 1;
            }
            break;
        }
        case U'p':
            if (at(i + 1) == U'h') {
                out.push_back(U'f');
                i += 2;
                break;
            }
            [[fallthrough]];
        case U't':
            if (c == U't') {
                if (matchesThenEnd(i, U"tion")) {
                    out += {i > 0 && w[i - 1] == U's' ? U't' : U's', U'j', kNasalO};
                    i += 4;
                    break;
                }
                if (at(i + 1) == U'h') {
                    out.push_back(U't');
                    i += 2;
                    break;
                }
            }
            [[fallthrough]];
        case U'b': case U'd': case U'f': case U'k': case U'l': case U'm': case U'n': case U's':
        case U'v': case U'w': case U'z': {
            const bool final = i + 1 == n || (i + 2 == n && w[n - 1] == U's');
            const bool silent = c == U'd' || c == U'm' || c == U'n' || c == U'p' || c == U's' || c == U't' ||
                                c == U'z';
            if (final && silent) {
                i += 1;
            } else if (!final && c == U's' && i > 0 && isVowelLetter(w[i - 1]) && isVowelLetter(at(i + 1))) {
                out.push_back(U'z');
                i += 1;
            } else {
                out.push_back(c);
                i += at(i + 1) == c ? 2 : 1;
            }
            break;
        }
        default:
            i += 1;
            break;
        }
    }
    return out;
}

class FrenchEngine final : public G2pEngine {
public:
    std::string languageCode() const override { return "fr"; }

    std::optional<EngineOutput> phonemize(std::string_view text) const override {
        const std::u32string chars = normalizeFrenchText(decodeUtf8(text));
        EngineOutput out;
        bool first = true;
        std::size_t i = 0;
        while (i < chars.size()) {
            const char32_t c = chars[i];
            if (isFrenchPunctuation(c)) {
                out.tokens.push_back(encodeUtf8(c));
                out.prosody.emplace_back(ProsodyTriple{});
                first = false;
                ++i;
            } else if (isFrenchLetter(c)) {
                std::size_t end = i;
                while (end < chars.size() && isFrenchLetter(chars[end])) ++end;
                if (!first) {
                    out.tokens.emplace_back(" ");
                    out.prosody.emplace_back(ProsodyTriple{});
                }
                first = false;
                const std::u32string symbols = frenchWordToPhonemes(std::u32string_view(chars).substr(i, end - i));
                std::optional<std::size_t> stressed;
                for (std::size_t k = 0; k < symbols.size(); ++k)
                    if (isStressedVowel(symbols[k])) stressed = k;
                const auto count = static_cast<std::int32_t>(symbols.size());
                for (std::size_t k = 0; k < symbols.size(); ++k) {
                    out.tokens.push_back(convertSymbol(encodeUtf8(symbols[k])));
                    out.prosody.emplace_back(ProsodyTriple{0, stressed == k ? 2 : 0, count});
                }
                i = end;
            } else {
                ++i;
            }
        }
        return out;
    }
};

}  // namespace

std::unique_ptr<G2pEngine> makeFrenchEngine() {
    return std::make_unique<FrenchEngine>();
}

}  // namespace kw::g2p
