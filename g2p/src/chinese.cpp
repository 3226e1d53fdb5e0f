// Mandarin: pinyin from two dictionaries (phrases first, by greedy longest
// match, then single characters), tone sandhi inside runs of read syllables,
// and each syllable as its initial, its final and a tone token.
#include "g2p/src/encode.h"
#include "g2p/src/engines.h"

#include <cstring>
#include <functional>
#include <map>
#include <stdexcept>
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
// The phrase dictionary keeps its names and syllables in one block the
// size of the file text (they are never longer than their JSON spelling),
// so that its many entries cost no allocation of their own.
struct PhraseEntry {
    std::uint32_t first = 0;  // into syllables
    std::uint32_t count = 0;
};

// The first character of valid, non-empty UTF-8.
char32_t firstCharacter(std::string_view s) {
    const auto b = [&](std::size_t i) { return char32_t(static_cast<unsigned char>(s[i])); };
    const char32_t b0 = b(0);
    if (b0 < 0x80) return b0;
    if (b0 < 0xE0) return ((b0 & 0x1F) << 6) | (b(1) & 0x3F);
    if (b0 < 0xF0) return ((b0 & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    return ((b0 & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
}

struct PhraseDictionary {
    std::unique_ptr<char[]> arena;
    std::size_t used = 0;
    std::size_t capacity = 0;
    std::vector<std::string_view> syllables;
    std::unordered_map<std::string_view, PhraseEntry> entries;
    // For each Chinese character, bit n is set when some phrase of n
    // characters starts with it: the other lengths need no look-up.
    std::vector<std::uint16_t> lengthsByFirst;

    explicit PhraseDictionary(std::size_t textBytes)
        : arena(std::make_unique_for_overwrite<char[]>(textBytes)), capacity(textBytes) {}

    static constexpr char32_t kFirstIndexed = 0x3400;
    static constexpr char32_t kLastIndexed = 0x9FFF;

    void indexLengths() {
        lengthsByFirst.assign(kLastIndexed - kFirstIndexed + 1, 0);
        pairFilter.assign(kPairBits / 64, 0);
        for (const auto& [name, entry] : entries) {
            // Names are valid UTF-8: count the lead bytes. The indexed
            // characters are the three-byte ones from E3 90 80 to E9 BF BF.
            std::size_t count = 0;
            for (char b : name) count += (static_cast<unsigned char>(b) & 0xC0) != 0x80;
            if (count < 2 || count > 8 || name.size() < 3) continue;
            const auto b0 = static_cast<unsigned char>(name[0]);
            if (b0 < 0xE0 || b0 > 0xEF) continue;
            const char32_t first = (char32_t(b0 & 0x0F) << 12) | (char32_t(static_cast<unsigned char>(name[1]) & 0x3F) << 6) |
                                   char32_t(static_cast<unsigned char>(name[2]) & 0x3F);
            if (first < kFirstIndexed || first > kLastIndexed) continue;
            lengthsByFirst[first - kFirstIndexed] |= static_cast<std::uint16_t>(1u << count);
            const std::size_t bit = pairBit(first, firstCharacter(name.substr(3)));
            pairFilter[bit >> 6] |= std::uint64_t{1} << (bit & 63);
        }
    }
    // The phrase lengths worth looking up at a Chinese character.
    std::uint16_t lengthsStartingWith(char32_t c) const {
        return c >= kFirstIndexed && c <= kLastIndexed ? lengthsByFirst[c - kFirstIndexed] : 0;
    }

    // A filter over the first two characters of every phrase: a clear bit
    // means no phrase starts with that pair, so no look-up can hit.
    static constexpr std::size_t kPairBits = std::size_t{1} << 20;
    std::vector<std::uint64_t> pairFilter;
    static std::size_t pairBit(char32_t first, char32_t second) {
        return ((std::size_t{first} * 0x9E3779B1u) ^ (std::size_t{second} * 0x85EBCA77u)) & (kPairBits - 1);
    }
    bool mayStartWith(char32_t first, char32_t second) const {
        const std::size_t bit = pairBit(first, second);
        return (pairFilter[bit >> 6] >> (bit & 63)) & 1u;
    }

    std::string_view store(std::string_view s) {
        if (s.size() > capacity - used) throw std::length_error("phrase dictionary arena");
        char* at = arena.get() + used;
        std::memcpy(at, s.data(), s.size());
        used += s.size();
        return {at, s.size()};
    }
};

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

// The two tables and the tone tokens with the multi-character symbols
// already turned into their private-use characters, as step 5 of
// phonemize would turn them; built once from the tables above.
struct ConvertedTables {
    StringMap initials;
    StringMap finals;
    std::string tones[6];
};

const ConvertedTables& convertedTables() {
    static const ConvertedTables tables = [] {
        ConvertedTables t;
        for (const auto& [key, symbol] : initialsTable()) t.initials.emplace(key, convertSymbol(symbol));
        for (const auto& [key, symbol] : finalsTable()) t.finals.emplace(key, convertSymbol(symbol));
        for (int tone = 1; tone <= 5; ++tone) t.tones[tone] = convertSymbol("tone" + std::to_string(tone));
        return t;
    }();
    return tables;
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

// Calls add for every run of characters between Unicode White_Space.
template <typename Add>
void splitOnWhiteSpace(std::string_view text, Add add) {
    std::size_t start = 0;
    std::size_t i = 0;
    const auto cut = [&](std::size_t end) {
        if (end > start) add(text.substr(start, end - start));
    };
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            // The ASCII members of White_Space, without asking ICU.
            if (byte == ' ' || (byte >= '\t' && byte <= '\r')) {
                cut(i);
                start = i + 1;
            }
            ++i;
            continue;
        }
        const std::size_t length = byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
        const std::u32string c = decodeUtf8(text.substr(i, length));
        if (c.size() == 1 && isUnicodeWhiteSpace(c[0])) {
            cut(i);
            start = i + length;
        }
        i += length;
    }
    cut(text.size());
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

std::string normalizeSyllable(std::string s) {
    // Worked on in place: the spelling rarely changes, and only at its start.
    if (s.find('v') != std::string::npos) {
        std::string replaced;
        replaced.reserve(s.size() + 2);
        for (char ch : s) {
            if (ch == 'v')
                replaced += "\u00FC";
            else
                replaced.push_back(ch);
        }
        s = std::move(replaced);
    }
    if (s.starts_with("yu")) return s.replace(0, 2, "\u00FC");
    if (s.starts_with("y")) {
        if (s.size() > 1 && s[1] == 'i') return s.erase(0, 1);
        return s.replace(0, 1, "i");
    }
    if (s.starts_with("w")) {
        if (s.size() > 1 && s[1] == 'u') return s.erase(0, 1);
        return s.replace(0, 1, "u");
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
    ChineseEngine(std::unordered_map<char32_t, std::string> single, PhraseDictionary phrases)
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
            const std::uint16_t lengths = phrases_.lengthsStartingWith(c);
            if (!phrases_.entries.empty() && remaining >= 2 && lengths != 0 && phrases_.mayStartWith(c, chars[i + 1])) {
                for (std::size_t n = std::min<std::size_t>(8, remaining); n >= 2; --n) {
                    if (!(lengths & (1u << n))) continue;
                    const std::string_view window = text.substr(offsets[i], offsets[i + n] - offsets[i]);
                    const auto hit = phrases_.entries.find(window);
                    if (hit == phrases_.entries.end()) continue;
                    const PhraseEntry entryRange = hit->second;
                    for (std::size_t j = 0; j < n; ++j) {
                        const std::string_view entry =
                            j < entryRange.count ? phrases_.syllables[entryRange.first + j] : std::string_view();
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

        // 5. The symbols came from the converted tables, so every
        // multi-character symbol already is its private-use character.
        return out;
    }

private:
    static std::size_t encodedLength(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

    static void emitSyllable(std::string_view s, std::uint8_t tone, std::vector<std::string>& tokens) {
        const bool erhua = (s.size() == 2 && s != "er" && s[1] == 'r') || (s.size() >= 3 && s.back() == 'r');
        if (erhua) s.remove_suffix(1);

        std::string_view initial;
        if (s.size() >= 2 && (s.starts_with("zh") || s.starts_with("ch") || s.starts_with("sh"))) {
            initial = s.substr(0, 2);
        } else if (!s.empty() && std::string_view("bcdfghjklmnpqrstxz").find(s[0]) != std::string_view::npos) {
            initial = s.substr(0, 1);
        }
        std::string_view final = s.substr(initial.size());
        std::string changed;
        if (!initial.empty() && final == "i") {
            if (retroflexInitials().count(std::string(initial)))
                final = "-i_retroflex";
            else if (alveolarInitials().count(std::string(initial)))
                final = "-i_alveolar";
        }
        if ((initial == "j" || initial == "q" || initial == "x") && final.starts_with("u")) {
            changed = "\u00FC";
            changed += final.substr(1);
            final = changed;
        }

        const ConvertedTables& tables = convertedTables();
        if (!initial.empty()) tokens.push_back(tables.initials.find(initial)->second);
        if (!final.empty()) {
            const StringMap& finals = tables.finals;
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
        tokens.push_back(tables.tones[tone]);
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
    PhraseDictionary phrases_;
};

}  // namespace

namespace {

// The members of the single-character file as they come: a name and the
// reading its value gives, or nothing when the value is of no use.
class SingleFileReader final : public JsonEvents {
public:
    bool rootIsObject = false;
    std::vector<std::pair<std::string, std::optional<std::string>>> members;

    bool null() override { return scalar(); }
    bool boolean(bool) override { return scalar(); }
    bool integer(std::int64_t) override { return scalar(); }
    bool bigInteger() override { return scalar(); }
    bool fraction() override { return scalar(); }
    bool string(std::string_view value) override {
        if (depth_ == 1) members.emplace_back(name_, std::string(value));
        if (depth_ == 2 && awaitingFirst_) {
            members.emplace_back(name_, std::string(value));
            awaitingFirst_ = false;
        }
        return true;
    }
    bool key(std::string_view name) override {
        if (depth_ == 1) name_.assign(name);
        return true;
    }
    bool startObject() override {
        if (depth_ == 0) rootIsObject = true;
        unusable();
        ++depth_;
        return true;
    }
    bool endObject() override {
        --depth_;
        return true;
    }
    bool startArray() override {
        if (depth_ == 1)
            awaitingFirst_ = true;
        else
            unusable();
        ++depth_;
        return true;
    }
    bool endArray() override {
        --depth_;
        if (depth_ == 1 && awaitingFirst_) {
            members.emplace_back(name_, std::nullopt);  // an empty array
            awaitingFirst_ = false;
        }
        return true;
    }

private:
    bool scalar() {
        unusable();
        return true;
    }
    // Anything but a string where a member's value or its array's first
    // element stands makes that member useless.
    void unusable() {
        if (depth_ == 1) members.emplace_back(name_, std::nullopt);
        if (depth_ == 2 && awaitingFirst_) {
            members.emplace_back(name_, std::nullopt);
            awaitingFirst_ = false;
        }
    }

    int depth_ = 0;
    std::string name_;
    bool awaitingFirst_ = false;
};

// Builds the phrase dictionary while the file is read. A repeated name
// keeps its last value, so a later unusable value removes an earlier entry.
class PhraseFileReader final : public JsonEvents {
public:
    explicit PhraseFileReader(std::size_t textBytes) : phrases(textBytes) {}

    bool rootIsObject = false;
    PhraseDictionary phrases;

    bool null() override { return other(); }
    bool boolean(bool) override { return other(); }
    bool integer(std::int64_t) override { return other(); }
    bool bigInteger() override { return other(); }
    bool fraction() override { return other(); }
    bool string(std::string_view value) override {
        if (depth_ == 1) {
            splitOnWhiteSpace(value, [&](std::string_view piece) { phrases.syllables.push_back(phrases.store(piece)); });
            finish();
        } else if (depth_ == 2 && memberIsArray_) {
            phrases.syllables.push_back(phrases.store(value));
        } else if (depth_ == 3 && memberIsArray_ && awaitingFirst_) {
            phrases.syllables.push_back(phrases.store(value));
            awaitingFirst_ = false;
        }
        return true;
    }
    bool key(std::string_view name) override {
        if (depth_ == 1) {
            name_ = name;
            first_ = phrases.syllables.size();
        }
        return true;
    }
    bool startObject() override {
        if (depth_ == 0) rootIsObject = true;
        other();
        ++depth_;
        return true;
    }
    bool endObject() override {
        --depth_;
        return true;
    }
    bool startArray() override {
        if (depth_ == 1) {
            memberIsArray_ = true;
        } else if (depth_ == 2 && memberIsArray_) {
            awaitingFirst_ = true;
        } else {
            other();
        }
        ++depth_;
        return true;
    }
    bool endArray() override {
        --depth_;
        if (depth_ == 2) awaitingFirst_ = false;
        if (depth_ == 1) {
            memberIsArray_ = false;
            finish();
        }
        return true;
    }

private:
    // A value of no use: at member level it removes the member; as the
    // first element of a nested array it simply contributes nothing.
    bool other() {
        if (depth_ == 1) finish();
        if (depth_ == 3 && awaitingFirst_) awaitingFirst_ = false;
        return true;
    }
    // The member's syllables are those added since its name.
    void finish() {
        const std::size_t count = phrases.syllables.size() - first_;
        if (count == 0) {
            phrases.entries.erase(name_);
            return;
        }
        const PhraseEntry entry{static_cast<std::uint32_t>(first_), static_cast<std::uint32_t>(count)};
        // The name goes to the block first; a repeated name wastes its copy.
        const auto [it, inserted] = phrases.entries.try_emplace(phrases.store(name_), entry);
        if (!inserted) it->second = entry;
    }

    int depth_ = 0;
    std::string_view name_;  // into the text, which is read in place
    std::size_t first_ = 0;
    bool memberIsArray_ = false;
    bool awaitingFirst_ = false;
};

}  // namespace

std::variant<std::unique_ptr<G2pEngine>, std::string> makeChineseEngine(std::string singleText,
                                                                         std::string phraseText) {
    // Both files are read before either is judged, so a syntax error in the
    // phrase file is reported even when the single file is no object.
    std::string error;
    SingleFileReader singleFile;
    if (!readStrictJsonInPlace(singleText, singleFile, &error)) return "single_json: " + error;
    PhraseFileReader phraseFile(phraseText.size());
    phraseFile.phrases.entries.reserve(phraseText.size() / 32);
    phraseFile.phrases.syllables.reserve(phraseText.size() / 8);
    if (!readStrictJsonInPlace(phraseText, phraseFile, &error)) return "phrase_json: " + error;

    if (!singleFile.rootIsObject) return std::string("single_char_json: expected JSON object");
    // Names in byte order, so that of two names for one character (20320
    // and +20320) the later one wins; a repeated name keeps its last value.
    std::map<std::string_view, const std::optional<std::string>*> byName;
    for (const auto& [name, value] : singleFile.members) byName[name] = &value;
    std::unordered_map<char32_t, std::string> single;
    single.reserve(byName.size());
    for (const auto& [name, value] : byName) {
        const std::optional<char32_t> c = parseCodePointName(name);
        if (c && *value) single[*c] = **value;
    }

    if (!phraseFile.rootIsObject) return std::string("phrase_json: expected JSON object");
    phraseFile.phrases.indexLengths();
    return std::unique_ptr<G2pEngine>(std::make_unique<ChineseEngine>(std::move(single), std::move(phraseFile.phrases)));
}

}  // namespace kw::g2p
