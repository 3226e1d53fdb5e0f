// Brazilian Portuguese by fixed letter-to-sound rules. Stress is not a
// token: the stressed vowel's prosody carries it.
#include "g2p/src/encode.h"
#include "g2p/src/engines.h"

namespace kw::g2p {
namespace {

constexpr char32_t kTeeEsh = 0xE054;   // the table's code of "tʃ"
constexpr char32_t kDeeEzh = 0xE055;   // the table's code of "dʒ"

bool isLetter(char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= 0xE0 && c <= 0xFF && c != 0xF7);
}

bool isPunctuation(char32_t c) {
    switch (c) {
    case U'!': case U',': case U'.': case U':': case U';': case U'?': case U'¡': case U'¿':
    case 0x2013: case 0x2014: case 0x2026:
        return true;
    default:
        return false;
    }
}

bool isVowelLetter(char32_t c) {
    switch (c) {
    case U'a': case U'e': case U'i': case U'o': case U'u':
    case U'à': case U'á': case U'â': case U'ã': case U'é': case U'ê': case U'í':
    case U'ó': case U'ô': case U'õ': case U'ú': case U'ü':
        return true;
    default:
        return false;
    }
}

bool isAccentBearing(char32_t c) {
    switch (c) {
    case U'á': case U'â': case U'ã': case U'é': case U'ê': case U'í': case U'ó': case U'ô': case U'õ': case U'ú':
        return true;
    default:
        return false;
    }
}

bool isFront(char32_t c) {
    return c == U'e' || c == U'i' || c == U'é' || c == U'ê' || c == U'í';
}

char32_t baseVowel(char32_t c) {
    switch (c) {
    case U'à': case U'á': case U'â': case U'ã': return U'a';
    case U'é': case U'ê': return U'e';
    case U'í': return U'i';
    case U'ó': case U'ô': case U'õ': return U'o';
    case U'ú': case U'ü': return U'u';
    default: return c;
    }
}

char32_t nasal(char32_t base) {
    switch (base) {
    case U'a': return U'ã';
    case U'e': return 0x1EBD;
    case U'i': return U'ĩ';
    case U'o': return U'õ';
    default: return U'ũ';
    }
}

bool isVowelToken(char32_t c) {
    switch (c) {
    case U'a': case U'e': case U'i': case U'o': case U'u': case 0x025B: case 0x0254:
    case U'ã': case 0x1EBD: case U'ĩ': case U'õ': case U'ũ':
        return true;
    default:
        return false;
    }
}

bool isNasalToken(char32_t c) {
    return c == U'ã' || c == 0x1EBD || c == U'ĩ' || c == U'õ' || c == U'ũ';
}

std::u32string normalize(std::u32string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        const char32_t mark = i + 1 < text.size() ? text[i + 1] : 0;
        char32_t composed = 0;
        const auto pick = [&](std::u32string_view bases, std::u32string_view results) {
            const std::size_t at = bases.find(c);
            if (at != std::u32string_view::npos) composed = results[at];
        };
        switch (mark) {
        case 0x0300: pick(U"Aa", U"Àà"); break;
        case 0x0301: pick(U"AEIOUaeiou", U"ÁÉÍÓÚáéíóú"); break;
        case 0x0302: pick(U"AEOaeo", U"ÂÊÔâêô"); break;
        case 0x0303: pick(U"ANOano", U"ÃÑÕãñõ"); break;
        case 0x0308: pick(U"Uu", U"Üü"); break;
        case 0x0327: pick(U"Cc", U"Çç"); break;
        default: break;
        }
        if (composed) {
            c = composed;
            ++i;
        }
        if (c >= U'A' && c <= U'Z')
            c += 0x20;
        else if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
            c += 0x20;
        out.push_back(c);
    }
    return out;
}

class PortugueseEngine final : public G2pEngine {
public:
    std::string languageCode() const override { return "pt"; }

    std::optional<EngineOutput> phonemize(std::string_view text) const override {
        const std::u32string chars = normalize(decodeUtf8(text));
        EngineOutput out;
        bool first = true;
        std::size_t i = 0;
        while (i < chars.size()) {
            const char32_t c = chars[i];
            if (isPunctuation(c)) {
                out.tokens.push_back(encodeUtf8(c));
                out.prosody.emplace_back(ProsodyTriple{});
                first = false;
                ++i;
            } else if (isLetter(c)) {
                std::size_t end = i;
                while (end < chars.size() && isLetter(chars[end])) ++end;
                if (!first) {
                    out.tokens.emplace_back(" ");
                    out.prosody.emplace_back(ProsodyTriple{});
                }
                first = false;
                convertWord(chars.substr(i, end - i), out);
                i = end;
            } else {
                ++i;
            }
        }
        return out;
    }

private:
    static void convertWord(const std::u32string& w, EngineOutput& out) {
        const std::size_t n = w.size();
        const auto at = [&](std::size_t k) -> char32_t { return k < n ? w[k] : 0; };

        // Nuclei, and the last one written with an accent.
        std::size_t nuclei = 0;
        std::optional<std::size_t> accented;
        for (std::size_t k = 0; k < n; ++k) {
            const char32_t c = w[k];
            if (c == U'o') {
                if (at(k + 1) == U'u') ++k;
                ++nuclei;
            } else if (isVowelLetter(c)) {
                if (isAccentBearing(c)) accented = nuclei;
                ++nuclei;
            } else if (c == U'g' && at(k + 1) == U'u' && isFront(at(k + 2))) {
                ++k;
            } else if (c == U'q' && at(k + 1) == U'u') {
                ++k;
            }
        }

        std::optional<std::size_t> stressed;
        if (accented) {
            stressed = accented;
        } else if (nuclei > 0) {
            std::size_t end = n;
            while (end > 0 && w[end - 1] == U's') --end;
            const char32_t last = end > 0 ? w[end - 1] : 0;
            const bool aeo = last == U'a' || last == U'e' || last == U'o';
            const std::u32string_view body(w.data(), end);
            if (end == 1 && !aeo) {
                stressed = nuclei - 1;
            } else if (aeo || body.ends_with(U"em") || body.ends_with(U"en") || body.ends_with(U"am")) {
                stressed = nuclei >= 2 ? nuclei - 2 : nuclei - 1;
            } else {
                stressed = nuclei - 1;
            }
        }

        // Letters to sounds.
        std::u32string tokens;
        std::optional<std::size_t> stressedToken;
        std::size_t nucleus = 0;
        const auto vowel = [&](char32_t token) {
            if (stressed && *stressed == nucleus) stressedToken = tokens.size();
            tokens.push_back(token);
            ++nucleus;
        };
        for (std::size_t k = 0; k < n;) {
            const char32_t c = w[k];
            const char32_t next = at(k + 1);
            const char32_t after = at(k + 2);
            const bool between = k > 0 && k + 1 < n && isVowelLetter(w[k - 1]) && isVowelLetter(next);
            if (c == U'o' && next == U'u') {
                vowel(U'o');
                k += 2;
                continue;
            }
            if (c == U'ã' || c == U'õ') {
                vowel(nasal(baseVowel(c)));
                ++k;
                continue;
            }
            if (isVowelLetter(c)) {
                const bool nasalConsonant = next == U'm' || (next == U'n' && after != U'h');
                if (nasalConsonant && (k + 2 >= n || !isVowelLetter(after))) {
                    vowel(nasal(baseVowel(c)));
                    k += 2;
                } else {
                    vowel(c == U'é' ? 0x025B : c == U'ó' ? 0x0254 : baseVowel(c));
                    ++k;
                }
                continue;
            }
            switch (c) {
            case U'b': case U'f': case U'k': case U'm': case U'p': case U'v': case U'w': case U'z':
                tokens.push_back(c);
                ++k;
                break;
            case U'c':
                if (next == U'h') {
                    tokens.push_back(0x0283);
                    k += 2;
                } else {
                    tokens.push_back(isFront(next) ? U's' : U'k');
                    ++k;
                }
                break;
            case U'ç': tokens.push_back(U's'); ++k; break;
            case U'd':
                tokens.push_back(next == U'i' || next == U'í' ? kDeeEzh : U'd');
                ++k;
                break;
            case U'g':
                if (isFront(next)) {
                    tokens.push_back(0x0292);
                    ++k;
                } else {
                    tokens.push_back(0x0261);
                    k += (next == U'u' && isFront(after)) ? 2 : 1;
                }
                break;
            case U'h': ++k; break;
            case U'j': tokens.push_back(0x0292); ++k; break;
            case U'l':
                if (next == U'h') {
                    tokens.push_back(0x028E);
                    k += 2;
                } else {
                    tokens.push_back(U'l');
                    ++k;
                }
                break;
            case U'n':
                if (next == U'h') {
                    tokens.push_back(0x0272);
                    k += 2;
                } else {
                    tokens.push_back(U'n');
                    ++k;
                }
                break;
            case U'q':
                if (next == U'u') {
                    tokens.push_back(U'k');
                    if (!isFront(after)) tokens.push_back(U'w');
                    k += 2;
                } else {
                    ++k;
                }
                break;
            case U'r':
                if (next == U'r') {
                    tokens.push_back(0x0281);
                    k += 2;
                } else {
                    tokens.push_back(between ? 0x027E : 0x0281);
                    ++k;
                }
                break;
            case U's':
                if ((next == U'c' && isFront(after)) || next == U's') {
                    tokens.push_back(U's');
                    k += 2;
                } else {
                    tokens.push_back(between ? U'z' : U's');
                    ++k;
                }
                break;
            case U't':
                tokens.push_back(next == U'i' || next == U'í' ? kTeeEsh : U't');
                ++k;
                break;
            case U'x':
                tokens.push_back(between ? U'z' : 0x0283);
                ++k;
                break;
            default: ++k; break;
            }
        }

        // Rewrites on the word's tokens.
        if (tokens.size() >= 2 && (tokens.back() == U'm' || tokens.back() == U'n') &&
            isNasalToken(tokens[tokens.size() - 2])) {
            tokens.pop_back();
        }
        for (std::size_t k = 0; k < tokens.size(); ++k) {
            if (tokens[k] == U'l' && (k + 1 == tokens.size() || !isVowelToken(tokens[k + 1]))) tokens[k] = U'w';
        }
        if (tokens.size() >= 2 && stressedToken != tokens.size() - 1) {
            char32_t& last = tokens.back();
            if (last == U'e') {
                last = U'i';
                char32_t& before = tokens[tokens.size() - 2];
                if (before == U'd') before = kDeeEzh;
                if (before == U't') before = kTeeEsh;
            } else if (last == U'o') {
                last = U'u';
            }
        }

        const auto count = static_cast<std::int32_t>(tokens.size());
        for (std::size_t k = 0; k < tokens.size(); ++k) {
            out.tokens.push_back(encodeUtf8(tokens[k]));
            out.prosody.emplace_back(ProsodyTriple{0, stressedToken == k ? 2 : 0, count});
        }
    }
};

}  // namespace

std::unique_ptr<G2pEngine> makePortugueseEngine() {
    return std::make_unique<PortugueseEngine>();
}

}  // namespace kw::g2p
