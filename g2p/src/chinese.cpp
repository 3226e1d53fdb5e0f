// Mandarin: pinyin from two dictionaries (phrases first, by greedy longest
// match, then single characters), tone sandhi inside runs of read syllables,
// and each syllable as its initial, its final and a tone token.
#include "g2p/src/encode.h"
#include "g2p/src/engines.h"

#include <functional>
#include <map>
#include <unordered_map>
#include <unordered_set>

namespace kw::g2p {
namespace {

// Heterogeneous lookup: the phrase window is a view into the utterance.
struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

using StringMap = std::unordered_map<std::string, std::string, StringHash, std::equal_to<>>;

const StringMap& initialsTable() {
    static const StringMap table = {
        {"b", "p"}, {"p", "p\u02B0"}, {"m", "m"}, {"f", "f"}, {"d", "t"}, {"t", "t\u02B0"}, {"n", "n"},
        {"l", "l"}, {"g", "k"}, {"k", "k\u02B0"}, {"h", "x"}, {"j", "t\u0255"}, {"q", "t\u0255\u02B0"},
        {"x", "\u0255"}, {"zh", "t\u0282"}, {"ch", "t\u0282\u02B0"}, {"sh", "\u0282"}, {"r", "\u027B"},
        {"z", "ts"}, {"c", "ts\u02B0"}, {"s", "s"},
    };
    return table;
}

const StringMap& finalsTable() {
    static const StringMap table = {
        {"a", "a"}, {"o", "o"}, {"e", "\u0264"}, {"i", "i"}, {"u", "u"}, {"\u00FC", "y_vowel"},
        {"v", "y_vowel"}, {"ai", "a\u026A"}, {"ei", "e\u026A"}, {"ao", "a\u028A"}, {"ou", "o\u028A"},
        {"an", "an"}, {"en", "\u0259n"}, {"ang", "a\u014B"}, {"eng", "\u0259\u014B"}, {"ong", "u\u014B"},
        {"er", "\u025A"}, {"ia", "ia"}, {"ie", "i\u025B"}, {"iao", "ia\u028A"}, {"iu", "iou"},
        {"iou", "iou"}, {"ian", "i\u025Bn"}, {"in", "in"}, {"iang", "ia\u014B"}, {"ing", "i\u014B"},
        {"iong", "iu\u014B"}, {"ua", "ua"}, {"uo", "uo"}, {"uai", "ua\u026A"}, {"ui", "ue\u026A"},
        {"uei", "ue\u026A"}, {"uan", "uan"}, {"un", "u\u0259n"}, {"uen", "u\u0259n"}, {"uang", "ua\u014B"},
        {"ueng", "u\u0259\u014B"}, {"\u00FCe", "y\u025B"}, {"ve", "y\u025B"}, {"\u00FCan", "y\u025Bn"},
        {"van", "y\u025Bn"}, {"\u00FCn", "yn"}, {"vn", "yn"}, {"-i_retroflex", "\u027B\u0329"},
        {"-i_alveolar", "\u0268"},
    };
    return table;
}

const std::unordered_set<std::string>& retroflexInitials() {
    static const std::unordered_set<std::string> set = {"zh", "ch", "sh", "r"};
    return set;
}

const std::unordered_set<std::string>& alveolarInitials() {
    static const std::unordered_set<std::string> set = {"z", "c", "s"};
    return set;
}

bool isChinese(char32_t c) {
    return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF);
}

// A decimal member name of the single-character file: an optional "+",
// digits, a Unicode scalar value.
std::optional<char32_t> parseCodePointName(std::string_view name) {
    if (!name.empty() && name.front() == '+') name.remove_prefix(1);
    if (name.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char ch : name) {
        if (ch < '0' || ch > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(ch - '0');
        if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
    return static_cast<char32_t>(value);
}

std::vector<std::string> splitOnWhiteSpace(const std::string& text) {
    std::vector<std::string> out;
    std::string current;
    for (char32_t c : decodeUtf8(text)) {
        if (isUnicodeWhiteSpace(c)) {
            if (!current.empty()) out.push_back(std::move(current));
            current.clear();
        } else {
            appendUtf8(current, c);
        }
    }
    if (!current.empty()) out.push_back(std::move(current));
    return out;
}

struct Syllable {
    std::string text;
    std::uint8_t tone = 5;
};

// The tone digit comes off the end; without one the tone is neutral.
Syllable splitTone(std::string_view reading) {
    if (!reading.empty() && reading.back() >= '1' && reading.back() <= '5') {
        return {std::string(reading.substr(0, reading.size() - 1)), static_cast<std::uint8_t>(reading.back() - '0')};
    }
    return {std::string(reading), 5};
}

std::string normalizeSyllable(std::string text) {
    std::string s;
    s.reserve(text.size() + 2);
    for (char ch : text) {
        if (ch == 'v')
            s += "\u00FC";
        else
            s.push_back(ch);
    }
    if (s.starts_with("yu")) return "\u00FC" + s.substr(2);
    if (s.starts_with("y")) {
        if (s.size() > 1 && s[1] == 'i') return s.substr(1);
        return "i" + s.substr(1);
    }
    if (s.starts_with("w")) {
        if (s.size() > 1 && s[1] == 'u') return s.substr(1);
        return "u" + s.substr(1);
    }
    return s;
}

struct CharacterRecord {
    std::string syllable;
    char32_t character = 0;
    bool found = false;
    std::uint8_t tone = 5;
};

struct RunPosition {
    std::int32_t position = 0;
    std::int32_t length = 0;
};

class ChineseEngine final : public G2pEngine {
public:
    ChineseEngine(std::unordered_map<char32_t, std::string> single,
                  std::unordered_map<std::string, std::vector<std::string>, StringHash, std::equal_to<>> phrases)
        : single_(std::move(single)), phrases_(std::move(phrases)) {}

    std::string languageCode() const override { return "zh"; }

    std::optional<EngineOutput> phonemize(std::string_view text) const override {
        // Characters and where each starts in the text, so that a phrase
        // window is a view of the original bytes.
        std::u32string chars;
        std::vector<std::size_t> offsets;
        chars.reserve(text.size());
        offsets.reserve(text.size() + 1);
        {
            std::size_t at = 0;
            for (char32_t c : decodeUtf8(text)) {
                chars.push_back(c);
                offsets.push_back(at);
                at += encodedLength(c);
            }
            offsets.push_back(at);
        }
        const std::size_t count = chars.size();

        // 1. Positions inside runs of Chinese characters.
        std::vector<RunPosition> runs(count);
        for (std::size_t i = 0; i < count;) {
            if (!isChinese(chars[i])) {
                ++i;
                continue;
            }
            std::size_t end = i;
            while (end < count && isChinese(chars[end])) ++end;
            const auto length = static_cast<std::int32_t>(end - i);
            for (std::size_t k = i; k < end; ++k) runs[k] = {static_cast<std::int32_t>(k - i + 1), length};
            i = end;
        }

        // 2. One record per character: phrases by greedy longest match, then
        // single characters.
        std::vector<CharacterRecord> records;
        records.reserve(count);
        for (std::size_t i = 0; i < count;) {
            const char32_t c = chars[i];
            if (!isChinese(c)) {
                records.push_back({{}, c, false, 5});
                ++i;
                continue;
            }
            const std::size_t remaining = count - i;
            bool matched = false;
            if (!phrases_.empty() && remaining >= 2) {
                for (std::size_t n = std::min<std::size_t>(8, remaining); n >= 2; --n) {
                    const std::string_view window = text.substr(offsets[i], offsets[i + n] - offsets[i]);
                    const auto hit = phrases_.find(window);
                    if (hit == phrases_.end()) continue;
                    for (std::size_t j = 0; j < n; ++j) {
                        const std::string_view entry = j < hit->second.size() ? std::string_view(hit->second[j]) : "";
                        Syllable s = splitTone(entry);
                        records.push_back({normalizeSyllable(std::move(s.text)), chars[i + j], true, s.tone});
                    }
                    i += n;
                    matched = true;
                    break;
                }
            }
            if (matched) continue;
            if (const auto it = single_.find(c); it != single_.end()) {
                const std::string_view reading = std::string_view(it->second).substr(0, it->second.find(','));
                Syllable s = splitTone(reading);
                records.push_back({normalizeSyllable(std::move(s.text)), c, true, s.tone});
            } else {
                records.push_back({{}, c, false, 5});
            }
            ++i;
        }

        // 3. Tone sandhi on adjacent read syllables, each decision on the
        // tones as the dictionaries gave them.
        std::vector<std::uint8_t> given(records.size());
        for (std::size_t k = 0; k < records.size(); ++k) given[k] = records[k].tone;
        for (std::size_t k = 1; k < records.size(); ++k) {
            CharacterRecord& previous = records[k - 1];
            if (!previous.found || !records[k].found) continue;
            const std::uint8_t before = given[k - 1];
            const std::uint8_t current = given[k];
            if (before == 3 && current == 3) {
                previous.tone = 2;
            } else if (previous.syllable == "bu" && before == 4 && current == 4) {
                previous.tone = 2;
            } else if (previous.syllable == "i" && before == 1) {
                if (current == 4)
                    previous.tone = 2;
                else if (current >= 1 && current <= 3)
                    previous.tone = 4;
            }
        }

        // 4. Tokens.
        EngineOutput out;
        out.tokens.reserve(records.size() * 3);
        out.prosody.reserve(records.size() * 3);
        for (std::size_t k = 0; k < records.size(); ++k) {
            const CharacterRecord& record = records[k];
            if (record.found) {
                const RunPosition run = runs[k].length > 0 ? runs[k] : RunPosition{1, 1};
                const ProsodyTriple triple{record.tone, run.position, run.length};
                emitSyllable(record.syllable, record.tone, out.tokens);
                out.prosody.resize(out.tokens.size(), triple);
            } else {
                emitOther(record.character, out);
            }
        }

        // 5. Multi-character symbols become their private-use characters.
        for (std::string& token : out.tokens) token = convertSymbol(std::move(token));
        return out;
    }

private:
    static std::size_t encodedLength(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

    static void emitSyllable(std::string s, std::uint8_t tone, std::vector<std::string>& tokens) {
        const bool erhua = (s.size() == 2 && s != "er" && s[1] == 'r') || (s.size() >= 3 && s.back() == 'r');
        if (erhua) s.pop_back();

        std::string initial;
        if (s.size() >= 2 && (s.starts_with("zh") || s.starts_with("ch") || s.starts_with("sh"))) {
            initial = s.substr(0, 2);
        } else if (!s.empty() && std::string_view("bcdfghjklmnpqrstxz").find(s[0]) != std::string_view::npos) {
            initial = s.substr(0, 1);
        }
        std::string final = s.substr(initial.size());
        if (!initial.empty() && final == "i") {
            if (retroflexInitials().count(initial))
                final = "-i_retroflex";
            else if (alveolarInitials().count(initial))
                final = "-i_alveolar";
        }
        if ((initial == "j" || initial == "q" || initial == "x") && final.starts_with("u")) {
            final = "\u00FC" + final.substr(1);
        }

        if (!initial.empty()) tokens.push_back(initialsTable().find(initial)->second);
        if (!final.empty()) {
            const StringMap& finals = finalsTable();
            if (const auto it = finals.find(final); it != finals.end()) {
                tokens.push_back(it->second);
            } else {
                // Letter by letter; anything that is no lower-case ASCII
                // letter (a digit, a tone-marked vowel) is dropped.
                for (char32_t c : decodeUtf8(final)) {
                    if (c < U'a' || c > U'z') continue;
                    const std::string letter(1, static_cast<char>(c));
                    const auto single = finals.find(letter);
                    tokens.push_back(single != finals.end() ? single->second : letter);
                }
            }
        }
        if (erhua) tokens.push_back("\u025A");
        tokens.push_back("tone" + std::to_string(tone));
    }

    static void emitOther(char32_t c, EngineOutput& out) {
        const auto punctuation = [&](const char* token) {
            out.tokens.emplace_back(token);
            out.prosody.emplace_back(std::nullopt);
        };
        switch (c) {
        case 0x201C: case 0x201D: return punctuation("\"");
        case 0x2018: case 0x2019: return punctuation("'");
        case 0x2026: case 0x3002: return punctuation(".");
        case 0x3001: case 0xFF0C: case 0x2014: return punctuation(",");
        case 0xFF01: return punctuation("!");
        case 0xFF1A: return punctuation(":");
        case 0xFF1B: return punctuation(";");
        case 0xFF1F: return punctuation("?");
        case U'!': return punctuation("!");
        case U',': return punctuation(",");
        case U'.': return punctuation(".");
        case U':': return punctuation(":");
        case U';': return punctuation(";");
        case U'?': return punctuation("?");
        default: break;
        }
        const bool space = (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
                           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
                           c == 0x205F || c == 0x3000;
        if (space) {
            out.tokens.emplace_back(" ");
            out.prosody.emplace_back(ProsodyTriple{0, 0, 0});
        } else if (isAlphabeticOrNumeric(c)) {
            out.tokens.push_back(encodeUtf8(c));
            out.prosody.emplace_back(ProsodyTriple{0, 0, 1});
        }
    }

    std::unordered_map<char32_t, std::string> single_;
    std::unordered_map<std::string, std::vector<std::string>, StringHash, std::equal_to<>> phrases_;
};

}  // namespace

std::variant<std::unique_ptr<G2pEngine>, std::string> makeChineseEngine(std::string_view singleText,
                                                                         std::string_view phraseText) {
    std::string error;
    std::optional<JsonValue> singleDoc = parseStrictJson(singleText, &error);
    if (!singleDoc) return "single_json: " + error;
    std::optional<JsonValue> phraseDoc = parseStrictJson(phraseText, &error);
    if (!phraseDoc) return "phrase_json: " + error;

    if (singleDoc->kind != JsonValue::Kind::Object) return std::string("single_char_json: expected JSON object");
    // Names in byte order, so that of two names for one character (20320
    // and +20320) the later one wins; a repeated name keeps its last value.
    std::map<std::string_view, const JsonValue*> byName;
    for (const auto& [name, value] : singleDoc->members) byName[name] = &value;
    std::unordered_map<char32_t, std::string> single;
    single.reserve(byName.size());
    for (const auto& [name, value] : byName) {
        const std::optional<char32_t> c = parseCodePointName(name);
        if (!c) continue;
        if (value->kind == JsonValue::Kind::String) {
            single[*c] = value->string;
        } else if (value->kind == JsonValue::Kind::Array && !value->items.empty() &&
                   value->items.front().kind == JsonValue::Kind::String) {
            single[*c] = value->items.front().string;
        }
    }

    if (phraseDoc->kind != JsonValue::Kind::Object) return std::string("phrase_json: expected JSON object");
    std::unordered_map<std::string, std::vector<std::string>, StringHash, std::equal_to<>> phrases;
    phrases.reserve(phraseDoc->members.size());
    // A repeated name keeps its last value, even when that value is unusable.
    std::unordered_set<std::string_view> seen;
    for (auto member = phraseDoc->members.rbegin(); member != phraseDoc->members.rend(); ++member) {
        auto& [name, value] = *member;
        if (!seen.insert(name).second) continue;
        std::vector<std::string> syllables;
        if (value.kind == JsonValue::Kind::String) {
            syllables = splitOnWhiteSpace(value.string);
        } else if (value.kind == JsonValue::Kind::Array) {
            for (JsonValue& item : value.items) {
                if (item.kind == JsonValue::Kind::String) {
                    syllables.push_back(std::move(item.string));
                } else if (item.kind == JsonValue::Kind::Array && !item.items.empty() &&
                           item.items.front().kind == JsonValue::Kind::String) {
                    syllables.push_back(std::move(item.items.front().string));
                }
            }
        }
        if (syllables.empty()) continue;
        phrases.emplace(name, std::move(syllables));
    }
    return std::unique_ptr<G2pEngine>(std::make_unique<ChineseEngine>(std::move(single), std::move(phrases)));
}

}  // namespace kw::g2p
