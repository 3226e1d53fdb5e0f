// Spanish by fixed letter-to-sound rules: each word's letters become IPA
// tokens, its syllables are found from grapheme units, and a stress mark
// goes before the stressed vowel of every word that is no function word.
#include "g2p/src/encode.h"
#include "g2p/src/engines.h"

#include <unordered_set>

namespace kw::g2p {
namespace {

constexpr char32_t kTrill = 0xE01D;      // the table's code of "rr"
constexpr char32_t kAffricate = 0xE054;  // the table's code of "tʃ"
const char* const kStressMark = "\u02C8";

bool isSpanishLetter(char32_t c) {
    return (c >= U'a' && c <= U'z') || c == U'á' || c == U'é' || c == U'í' || c == U'ñ' || c == U'ó' ||
           c == U'ú' || c == U'ü';
}

bool isSpanishPunctuation(char32_t c) {
    return c == U'!' || c == U',' || c == U'.' || c == U':' || c == U';' || c == U'?' || c == U'¿' || c == U'¡';
}

bool isVowelLetter(char32_t c) {
    switch (c) {
    case U'a': case U'e': case U'i': case U'o': case U'u':
    case U'á': case U'é': case U'í': case U'ó': case U'ú': case U'ü':
        return true;
    default:
        return false;
    }
}

bool isAccented(char32_t c) {
    return c == U'á' || c == U'é' || c == U'í' || c == U'ó' || c == U'ú';
}

char32_t strip(char32_t c) {
    switch (c) {
    case U'á': return U'a';
    case U'é': return U'e';
    case U'í': return U'i';
    case U'ó': return U'o';
    case U'ú': case U'ü': return U'u';
    default: return c;
    }
}

const std::unordered_set<std::u32string>& unstressedWords() {
    static const std::unordered_set<std::u32string> words = {
        U"el", U"la", U"los", U"las", U"un", U"una", U"de", U"del", U"al", U"a", U"en", U"con", U"por", U"y",
        U"o", U"que", U"se", U"me", U"te", U"le", U"lo", U"nos", U"su", U"mi", U"tu", U"es", U"no", U"si",
    };
    return words;
}

std::u32string normalize(std::u32string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        const char32_t mark = i + 1 < text.size() ? text[i + 1] : 0;
        char32_t composed = 0;
        if (mark == 0x0301) {
            switch (c) {
            case U'A': composed = U'Á'; break;
            case U'E': composed = U'É'; break;
            case U'I': composed = U'Í'; break;
            case U'O': composed = U'Ó'; break;
            case U'U': composed = U'Ú'; break;
            case U'a': composed = U'á'; break;
            case U'e': composed = U'é'; break;
            case U'i': composed = U'í'; break;
            case U'o': composed = U'ó'; break;
            case U'u': composed = U'ú'; break;
            default: break;
            }
        } else if (mark == 0x0303) {
            if (c == U'N') composed = U'Ñ';
            if (c == U'n') composed = U'ñ';
        } else if (mark == 0x0308) {
            if (c == U'U') composed = U'Ü';
            if (c == U'u') composed = U'ü';
        }
        if (composed) {
            c = composed;
            ++i;
        }
        if (c >= U'A' && c <= U'Z') {
            c = c - U'A' + U'a';
        } else {
            switch (c) {
            case U'Á': c = U'á'; break;
            case U'É': c = U'é'; break;
            case U'Í': c = U'í'; break;
            case U'Ñ': c = U'ñ'; break;
            case U'Ó': c = U'ó'; break;
            case U'Ú': c = U'ú'; break;
            case U'Ü': c = U'ü'; break;
            default: break;
            }
        }
        out.push_back(c);
    }
    return out;
}

struct Unit {
    std::size_t start = 0;  // first letter
    std::size_t length = 1;
    bool vowel = false;
    bool silent = false;
    int tokens = 1;         // how many tokens the letter rules make of it
};

class SpanishEngine final : public G2pEngine {
public:
    std::string languageCode() const override { return "es"; }

    std::optional<EngineOutput> phonemize(std::string_view text) const override {
        const std::u32string chars = normalize(decodeUtf8(text));
        EngineOutput out;
        bool wordSeen = false;
        std::size_t i = 0;
        while (i < chars.size()) {
            const char32_t c = chars[i];
            if (isSpanishPunctuation(c)) {
                out.tokens.push_back(encodeUtf8(c));
                out.prosody.emplace_back(ProsodyTriple{});
                ++i;
            } else if (isSpanishLetter(c)) {
                std::size_t end = i;
                while (end < chars.size() && isSpanishLetter(chars[end])) ++end;
                if (wordSeen) {
                    out.tokens.emplace_back(" ");
                    out.prosody.emplace_back(ProsodyTriple{});
                }
                wordSeen = true;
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
        const auto at = [&](std::size_t k) -> char32_t { return k < n ? strip(w[k]) : 0; };
        const auto frontAt = [&](std::size_t k) { return at(k) == U'e' || at(k) == U'i'; };
        const auto afterLmn = [&](std::size_t k) {
            return k == 0 || at(k - 1) == U'l' || at(k - 1) == U'm' || at(k - 1) == U'n';
        };

        // Letters to sounds.
        std::vector<std::string> tokens;
        for (std::size_t k = 0; k < n;) {
            const char32_t written = w[k];
            const char32_t c = strip(written);
            if (isVowelLetter(written)) {
                tokens.push_back(encodeUtf8(c));
                ++k;
                continue;
            }
            switch (c) {
            case U'b': case U'v':
                tokens.push_back(afterLmn(k) ? "b" : "\u03B2");
                ++k;
                break;
            case U'c':
                if (frontAt(k + 1)) {
                    tokens.push_back("s");
                    ++k;
                } else if (at(k + 1) == U'h') {
                    tokens.push_back(encodeUtf8(kAffricate));
                    k += 2;
                } else {
                    tokens.push_back("k");
                    ++k;
                }
                break;
            case U'd':
                tokens.push_back(afterLmn(k) ? "d" : "\u00F0");
                ++k;
                break;
            case U'f': tokens.push_back("f"); ++k; break;
            case U'g':
                if (k + 1 < n && w[k + 1] == U'ü' && frontAt(k + 2)) {
                    tokens.push_back("\u0261");
                    tokens.push_back("w");
                    k += 2;
                } else if (frontAt(k + 1)) {
                    tokens.push_back("x");
                    ++k;
                } else if (at(k + 1) == U'u' && frontAt(k + 2)) {
                    const bool afterVowel = k > 0 && isVowelLetter(w[k - 1]);
                    tokens.push_back(afterVowel ? "\u0263" : "\u0261");
                    k += 2;
                } else {
                    tokens.push_back(afterLmn(k) ? "\u0261" : "\u0263");
                    ++k;
                }
                break;
            case U'h': ++k; break;
            case U'j': tokens.push_back("x"); ++k; break;
            case U'k': tokens.push_back("k"); ++k; break;
            case U'l':
                if (at(k + 1) == U'l') {
                    tokens.push_back("\u029D");
                    k += 2;
                } else {
                    tokens.push_back("l");
                    ++k;
                }
                break;
            case U'm': case U'n': case U'p': case U't': case U'w':
                tokens.push_back(encodeUtf8(c));
                ++k;
                break;
            case U'ñ': tokens.push_back("\u0272"); ++k; break;
            case U'q':
                if (at(k + 1) == U'u') {
                    tokens.push_back("k");
                    k += 2;
                } else {
                    ++k;
                }
                break;
            case U'r':
                if (at(k + 1) == U'r') {
                    tokens.push_back(encodeUtf8(kTrill));
                    k += 2;
                } else if (k == 0 || at(k - 1) == U'l' || at(k - 1) == U'n' || at(k - 1) == U's') {
                    tokens.push_back(encodeUtf8(kTrill));
                    ++k;
                } else {
                    tokens.push_back("\u027E");
                    ++k;
                }
                break;
            case U's':
                tokens.push_back("s");
                k += (at(k + 1) == U'c' && frontAt(k + 2)) ? 2 : 1;
                break;
            case U'x':
                tokens.push_back("k");
                tokens.push_back("s");
                k += (at(k + 1) == U'c' && frontAt(k + 2)) ? 2 : 1;
                break;
            case U'y':
                tokens.push_back(k + 1 == n ? "i" : "\u029D");
                ++k;
                break;
            case U'z': tokens.push_back("s"); ++k; break;
            default: ++k; break;
            }
        }

        // Grapheme units.
        std::vector<Unit> units;
        for (std::size_t k = 0; k < n;) {
            const char32_t c = at(k);
            Unit u;
            u.start = k;
            if (isVowelLetter(w[k])) {
                u.vowel = true;
            } else if (c == U'r' && at(k + 1) == U'r') {
                u.length = 2;
            } else if (c == U'x' && at(k + 1) == U'c' && frontAt(k + 2)) {
                u.length = 2;
                u.tokens = 2;
            } else if (c == U'c' && at(k + 1) == U'h') {
                u.length = 2;
            } else if (c == U's' && at(k + 1) == U'c' && frontAt(k + 2)) {
                u.length = 2;
            } else if (c == U'g' && k + 1 < n && w[k + 1] == U'ü' && frontAt(k + 2)) {
                u.length = 2;
                u.tokens = 2;
            } else if (c == U'g' && at(k + 1) == U'u' && frontAt(k + 2)) {
                u.length = 2;
            } else if (c == U'h') {
                u.silent = true;
                u.tokens = 0;
            } else if (c == U'q' && at(k + 1) == U'u') {
                u.length = 2;
            } else if (c == U'l' && at(k + 1) == U'l') {
                u.length = 2;
            } else if (c == U'q') {
                u.tokens = 0;
            } else if (c == U'x') {
                u.tokens = 2;
            }
            units.push_back(u);
            k += u.length;
        }

        // Syllable starts, over the units that sound.
        std::vector<std::size_t> sounding;
        for (std::size_t k = 0; k < units.size(); ++k)
            if (!units[k].silent) sounding.push_back(k);
        const auto lastLetter = [&](std::size_t s) { return at(units[sounding[s]].start + units[sounding[s]].length - 1); };
        const auto onset = [&](std::size_t a, std::size_t b) {
            const char32_t first = lastLetter(a);
            const char32_t second = lastLetter(b);
            if (second == U'r') return std::u32string_view(U"bcdfgpt").find(first) != std::u32string_view::npos;
            if (second == U'l') return std::u32string_view(U"bcfgpt").find(first) != std::u32string_view::npos;
            return false;
        };
        const auto hiatus = [&](std::size_t a, std::size_t b) {
            const char32_t x = w[units[sounding[a]].start];
            const char32_t y = w[units[sounding[b]].start];
            const auto open = [](char32_t v) { return v == U'a' || v == U'e' || v == U'o'; };
            if (open(strip(x)) && open(strip(y))) return true;
            return x == U'í' || x == U'ú' || y == U'í' || y == U'ú';
        };
        std::vector<std::size_t> starts;  // positions in the full unit list
        if (!sounding.empty()) {
            std::vector<std::size_t> s = {0};
            std::size_t p = 1;
            while (p < sounding.size()) {
                if (units[sounding[p]].vowel) {
                    if (units[sounding[p - 1]].vowel && hiatus(p - 1, p)) s.push_back(p);
                    ++p;
                    continue;
                }
                std::size_t c = 0;
                while (p + c < sounding.size() && !units[sounding[p + c]].vowel) ++c;
                if (p + c >= sounding.size()) break;
                if (c == 1) {
                    s.push_back(p);
                } else if (c == 2) {
                    s.push_back(onset(p, p + 1) ? p : p + 1);
                } else {
                    s.push_back(onset(p + c - 2, p + c - 1) ? p + c - 2 : p + c - 1);
                }
                p += c;
            }
            for (std::size_t q : s) starts.push_back(sounding[q]);
        }

        // The stressed syllable and the place of its mark.
        std::optional<std::size_t> markAt;
        if (!tokens.empty() && !starts.empty() && !unstressedWords().count(w)) {
            std::size_t stressed = 0;  // index into starts
            std::optional<std::size_t> accentUnit;
            for (std::size_t u = 0; u < units.size() && !accentUnit; ++u)
                for (std::size_t k = units[u].start; k < units[u].start + units[u].length; ++k)
                    if (isAccented(w[k])) {
                        accentUnit = u;
                        break;
                    }
            if (accentUnit) {
                for (std::size_t q = 0; q < starts.size(); ++q)
                    if (starts[q] <= *accentUnit) stressed = q;
            } else if (starts.size() == 1) {
                stressed = 0;
            } else {
                const char32_t last = w.back();
                stressed = (isVowelLetter(last) || last == U'n' || last == U's') ? starts.size() - 2 : starts.size() - 1;
            }
            const std::size_t from = starts[stressed];
            const std::size_t to = stressed + 1 < starts.size() ? starts[stressed + 1] : units.size();
            for (std::size_t u = from; u < to; ++u) {
                if (!units[u].vowel) continue;
                std::size_t before = 0;
                for (std::size_t v = 0; v < u; ++v) before += static_cast<std::size_t>(units[v].tokens);
                markAt = before;
                break;
            }
        }

        const auto count = static_cast<std::int32_t>(tokens.size());
        for (std::size_t k = 0; k <= tokens.size(); ++k) {
            if (markAt && *markAt == k) {
                out.tokens.emplace_back(kStressMark);
                out.prosody.emplace_back(ProsodyTriple{0, 2, count});
            }
            if (k == tokens.size()) break;
            const bool stressedVowel = markAt && *markAt == k && tokens[k].size() == 1 &&
                                       std::string_view("aeiou").find(tokens[k][0]) != std::string_view::npos;
            out.tokens.push_back(tokens[k]);
            out.prosody.emplace_back(ProsodyTriple{0, stressedVowel ? 2 : 0, count});
        }
    }
};

}  // namespace

std::unique_ptr<G2pEngine> makeSpanishEngine() {
    return std::make_unique<SpanishEngine>();
}

}  // namespace kw::g2p
