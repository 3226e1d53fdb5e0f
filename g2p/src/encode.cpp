#include "g2p/src/encode.h"

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/stream.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace kw::g2p {

// ---- UTF-8 -------------------------------------------------------------

namespace {

// Decodes one scalar value at text[i]; returns the length, or 0 when the
// bytes there are no well-formed UTF-8.
std::size_t decodeOne(std::string_view text, std::size_t i, char32_t& out) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b0 = byte(i);
    if (b0 < 0x80) {
        out = b0;
        return 1;
    }
    std::size_t length = 0;
    char32_t c = 0;
    char32_t minimum = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        c = b0 & 0x1F;
        minimum = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        c = b0 & 0x0F;
        minimum = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        c = b0 & 0x07;
        minimum = 0x10000;
    } else {
        return 0;
    }
    if (i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char b = byte(i + k);
        if ((b & 0xC0) != 0x80) return 0;
        c = (c << 6) | (b & 0x3F);
    }
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    out = c;
    return length;
}

}  // namespace

bool isValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t c;
        const std::size_t n = decodeOne(text, i, c);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::u32string decodeUtf8(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t c;
        const std::size_t n = decodeOne(text, i, c);
        if (n == 0) {
            out.push_back(U'\uFFFD');
            ++i;
        } else {
            out.push_back(c);
            i += n;
        }
    }
    return out;
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string encodeUtf8(char32_t c) {
    std::string out;
    appendUtf8(out, c);
    return out;
}

std::string encodeUtf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) appendUtf8(out, c);
    return out;
}

bool isUnicodeWhiteSpace(char32_t c) {
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

bool isAlphabeticOrNumeric(char32_t c) {
    const auto cp = static_cast<UChar32>(c);
    return u_hasBinaryProperty(cp, UCHAR_ALPHABETIC) ||
           u_getIntPropertyValue(cp, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

// ---- Engine interface ----------------------------------------------------

namespace {

// Characters as a reader counts them: extended grapheme clusters, so that
// a letter with its combining accent is one.
std::size_t countCharacters(std::string_view text) {
    if (text.empty()) return 0;
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    UBreakIterator* breaks = ubrk_open(UBRK_CHARACTER, nullptr, nullptr, 0, &status);
    std::size_t count = 0;
    if (U_SUCCESS(status)) {
        ubrk_setUText(breaks, utext, &status);
        if (U_SUCCESS(status)) {
            ubrk_first(breaks);
            while (ubrk_next(breaks) != UBRK_DONE) ++count;
        }
    }
    ubrk_close(breaks);
    utext_close(utext);
    // Without the break rules every scalar value counts as one character.
    return U_SUCCESS(status) ? count : decodeUtf8(text).size();
}

}  // namespace

InputCheckResult G2pEngine::inputCheck(std::string_view text) const {
    const std::size_t count = countCharacters(text);
    if (count > kInputCheckMaxCharacters) {
        return {std::nullopt, "input too long: " + std::to_string(count) + " chars (max " +
                                  std::to_string(kInputCheckMaxCharacters) + ")"};
    }
    const std::u32string chars = decodeUtf8(text);
    std::u32string kept;
    kept.reserve(chars.size());
    for (char32_t c : chars) {
        const bool control = (c <= 0x1F && c != U'\t' && c != U'\n' && c != U'\r') || (c >= 0x7F && c <= 0x9F);
        if (!control) kept.push_back(c);
    }
    return {encodeUtf8(kept), {}};
}

// ---- Multi-character symbols ----------------------------------------------

namespace {

struct SymbolTable {
    std::vector<std::pair<std::string, char32_t>> entries;
    std::unordered_map<std::string, char32_t, TransparentStringHash, std::equal_to<>> bySymbol;
};

const SymbolTable& symbolTable() {
    // A function-local static: built once, and concurrent first callers wait
    // for the one that builds it.
    static const SymbolTable table = [] {
        static const char* const symbols[] = {
            "a:", "i:", "u:", "e:", "o:", "cl", "ky", "kw", "gy", "gw", "ty", "dy", "py", "by", "ch", "ts",
            "sh", "zy", "hy", "ny", "my", "ry",
            "?!", "?.", "?~",
            "N_m", "N_n", "N_ng", "N_uvular", "rr", "y_vowel",
            "p\u02B0", "t\u02B0", "k\u02B0", "t\u0255", "t\u0255\u02B0", "t\u0282", "t\u0282\u02B0",
            "ts\u02B0", "a\u026A", "e\u026A", "a\u028A", "o\u028A", "an", "\u0259n", "a\u014B", "\u0259\u014B",
            "u\u014B", "ia", "i\u025B", "iou", "ia\u028A", "i\u025Bn", "in", "ia\u014B", "i\u014B", "iu\u014B",
            "ua", "uo", "ua\u026A", "ue\u026A", "uan", "u\u0259n", "ua\u014B", "u\u0259\u014B", "y\u025B",
            "y\u025Bn", "yn", "\u027B\u0329",
            "tone1", "tone2", "tone3", "tone4", "tone5",
            "p\u0348", "t\u0348", "k\u0348", "s\u0348", "t\u0348\u0255", "k\u031A", "t\u031A", "p\u031A",
            "t\u0283", "d\u0292", "\u025B\u0303", "\u0251\u0303", "\u0254\u0303", "i\u02D0", "y\u02D0",
            "e\u02D0", "\u025B\u02D0", "\u00F8\u02D0", "\u0251\u02D0", "o\u02D0", "u\u02D0", "\u0289\u02D0",
        };
        SymbolTable t;
        char32_t next = 0xE000;
        for (const char* symbol : symbols) {
            // Two code points are never handed out.
            if (next == 0xE01F || next == 0xE053) ++next;
            t.entries.emplace_back(symbol, next);
            t.bySymbol.emplace(symbol, next);
            ++next;
        }
        return t;
    }();
    return table;
}

}  // namespace

namespace {

// Every symbol of the table has two or more characters.
bool isOneCharacter(std::string_view s) {
    if (s.empty()) return false;
    const auto lead = static_cast<unsigned char>(s[0]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    return s.size() == length;
}

}  // namespace

std::optional<char32_t> lookupSymbol(std::string_view symbol) {
    if (symbol.size() < 2 || isOneCharacter(symbol)) return std::nullopt;
    const auto& map = symbolTable().bySymbol;
    const auto it = map.find(symbol);
    if (it == map.end()) return std::nullopt;
    return it->second;
}

const std::vector<std::pair<std::string, char32_t>>& symbolTableEntries() {
    return symbolTable().entries;
}

std::string convertSymbol(std::string token) {
    if (const auto c = lookupSymbol(token)) return encodeUtf8(*c);
    return token;
}

// ---- Boundary tokens ----------------------------------------------------------

namespace {

// Three bytes packed into one number, for a comparison without a call.
std::uint32_t packThree(std::string_view s) {
    return (std::uint32_t(static_cast<unsigned char>(s[0])) << 16) |
           (std::uint32_t(static_cast<unsigned char>(s[1])) << 8) | static_cast<unsigned char>(s[2]);
}

// The private-use codes of "?!", "?." and "?~" (three UTF-8 bytes each),
// taken from the table once.
struct BoundarySets {
    std::uint32_t codes[3];
};

const BoundarySets& boundarySets() {
    static const BoundarySets sets = [] {
        BoundarySets s;
        const char* const symbols[] = {"?!", "?.", "?~"};
        for (int i = 0; i < 3; ++i) s.codes[i] = packThree(encodeUtf8(*lookupSymbol(symbols[i])));
        return s;
    }();
    return sets;
}

bool isMarkerCode(std::string_view token) {
    const std::uint32_t packed = packThree(token);
    const BoundarySets& sets = boundarySets();
    return packed == sets.codes[0] || packed == sets.codes[1] || packed == sets.codes[2];
}

}  // namespace

// Boundary tokens are one ASCII character or one private-use character
// (three bytes); anything else is ruled out without a comparison.
bool isEndMarker(std::string_view token) {
    if (token.size() == 1) return token[0] == '$' || token[0] == '?';
    return token.size() == 3 && isMarkerCode(token);
}

bool isBoundaryToken(std::string_view token) {
    return (token.size() == 1 && token[0] == '^') || isEndMarker(token);
}

// ---- Diagnostics ----------------------------------------------------------------

namespace {
std::atomic<DiagnosticSink> diagnosticSink{nullptr};
}

void setDiagnosticSink(DiagnosticSink sink) {
    diagnosticSink.store(sink);
}

// ---- Id mapping ------------------------------------------------------------------

std::variant<PhonemeIdMapper, std::string> PhonemeIdMapper::build(PhonemeIdMap idMap) {
    const auto first = [&](const char* key) -> std::optional<std::int64_t> {
        const auto it = idMap.find(key);
        if (it == idMap.end() || it->second.empty()) return std::nullopt;
        return it->second.front();
    };
    const auto bos = first("^");
    if (!bos) return std::string("phoneme_id_map missing '^' (BOS)");
    const auto eos = first("$");
    if (!eos) return std::string("phoneme_id_map missing '$' (EOS)");
    const auto pad = first("_");
    if (!pad) return std::string("phoneme_id_map missing '_' (PAD)");
    PhonemeIdMapper mapper;
    mapper.bosId_ = *bos;
    mapper.eosId_ = *eos;
    mapper.padId_ = *pad;
    mapper.idMap_ = std::move(idMap);
    mapper.index();
    return mapper;
}

void PhonemeIdMapper::index() {
    low_.assign(kLowCount, nullptr);
    privateUse_.assign(kPrivateCount, nullptr);
    for (const auto& [key, ids] : idMap_) {
        const std::u32string chars = decodeUtf8(key);
        if (chars.size() != 1 || encodeUtf8(chars[0]) != key) continue;
        if (chars[0] < kLowCount) low_[chars[0]] = &ids;
        if (chars[0] >= kPrivateFirst && chars[0] < kPrivateFirst + kPrivateCount) privateUse_[chars[0] - kPrivateFirst] = &ids;
    }
}

const std::vector<std::int64_t>* PhonemeIdMapper::idsOf(std::string_view character) const {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(character[i]); };
    if (character.size() == 1) return low_[byte(0)];
    if (character.size() == 2) return low_[(char32_t(byte(0) & 0x1F) << 6) | (byte(1) & 0x3F)];
    if (character.size() == 3) {
        const char32_t c = (char32_t(byte(0) & 0x0F) << 12) | (char32_t(byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
        if (c >= kPrivateFirst && c < kPrivateFirst + kPrivateCount) return privateUse_[c - kPrivateFirst];
    }
    const auto it = idMap_.find(character);
    return it == idMap_.end() ? nullptr : &it->second;
}

std::optional<MappedIds> PhonemeIdMapper::map(const std::vector<std::string>& tokens,
                                              const std::vector<std::optional<ProsodyTriple>>& prosody,
                                              std::string_view endMarker) const {
    const auto firstId = [&](std::string_view key) -> std::optional<std::int64_t> {
        const auto it = idMap_.find(key);
        if (it == idMap_.end() || it->second.empty()) return std::nullopt;
        return it->second.front();
    };
    std::optional<std::int64_t> closing = firstId(endMarker);
    if (!closing) {
        if (const auto c = lookupSymbol(endMarker)) closing = firstId(encodeUtf8(*c));
    }
    if (!closing) return std::nullopt;

    MappedIds out;
    out.ids.reserve(3 * tokens.size() + 3);
    out.triples.reserve(3 * tokens.size() + 3);
    out.ids.push_back(bosId_);
    out.triples.push_back({});
    out.ids.push_back(padId_);
    out.triples.push_back({});
    std::string code;
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        const ProsodyTriple triple = k < prosody.size() && prosody[k] ? *prosody[k] : ProsodyTriple{};
        // A table symbol is looked up only through its private-use character.
        std::string_view text = tokens[k];
        if (const auto c = lookupSymbol(text)) {
            code = encodeUtf8(*c);
            text = code;
        }
        if (text.empty()) continue;
        // One character at a time; the tokens are valid UTF-8.
        for (std::size_t i = 0; i < text.size();) {
            const auto lead = static_cast<unsigned char>(text[i]);
            const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            const std::string_view key = text.substr(i, length);
            i += length;
            const std::vector<std::int64_t>* ids = idsOf(key);
            if (!ids) {
                if (const DiagnosticSink sink = diagnosticSink.load()) sink("unknown symbol dropped", "phoneme", key);
                continue;
            }
            for (std::int64_t id : *ids) {
                out.ids.push_back(id);
                out.triples.push_back(triple);
            }
        }
        out.ids.push_back(padId_);
        out.triples.push_back({});
    }
    out.ids.push_back(*closing);
    out.triples.push_back({});
    return out;
}

// ---- Dispatch -----------------------------------------------------------------------

KeptTokens keepTokens(EngineOutput output) {
    KeptTokens kept;
    const std::size_t n = std::min(output.tokens.size(), output.prosody.size());
    kept.tokens.reserve(n);
    kept.prosody.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        std::string& token = output.tokens[i];
        if (isBoundaryToken(token)) {
            if (isEndMarker(token)) kept.endMarker = token;
            continue;
        }
        kept.tokens.push_back(std::move(token));
        kept.prosody.push_back(output.prosody[i]);
    }
    return kept;
}

namespace {

// The document is written into a buffer sized for its longest possible
// form, with the numbers formatted in place.
class CompactWriter {
public:
    explicit CompactWriter(std::size_t bound)
        : buffer_(static_cast<char*>(std::malloc(bound))), end_(buffer_ + bound), at_(buffer_) {}
    ~CompactWriter() { std::free(buffer_); }
    CompactWriter(const CompactWriter&) = delete;
    CompactWriter& operator=(const CompactWriter&) = delete;

    bool ok() const { return buffer_ != nullptr; }

    void raw(std::string_view s) {
        // Tokens are a few bytes: a loop beats a call to memcpy.
        if (s.size() <= 8) {
            for (char c : s) *at_++ = c;
            return;
        }
        std::memcpy(at_, s.data(), s.size());
        at_ += s.size();
    }
    void put(char c) { *at_++ = c; }
    template <typename Integer>
    void number(Integer value) {
        if (value >= 0 && value < 10) {
            *at_++ = static_cast<char>('0' + value);
            return;
        }
        if (value >= 10 && value < 100) {
            *at_++ = static_cast<char>('0' + value / 10);
            *at_++ = static_cast<char>('0' + value % 10);
            return;
        }
        if (value >= 100 && value < 1000) {
            *at_++ = static_cast<char>('0' + value / 100);
            *at_++ = static_cast<char>('0' + value / 10 % 10);
            *at_++ = static_cast<char>('0' + value % 10);
            return;
        }
        at_ = std::to_chars(at_, end_, value).ptr;
    }
    void triple(const ProsodyTriple& t) {
        // Every pad and most punctuation carry the zero triple.
        if (t.a1 == 0 && t.a2 == 0 && t.a3 == 0) {
            std::memcpy(at_, "[0,0,0]", 7);
            at_ += 7;
            return;
        }
        put('[');
        number(t.a1);
        put(',');
        number(t.a2);
        put(',');
        number(t.a3);
        put(']');
    }
    void string(std::string_view s) {
        static const char hex[] = "0123456789abcdef";
        put('"');
        // Most tokens need no escape at all.
        bool plain = true;
        for (char ch : s) {
            const auto c = static_cast<unsigned char>(ch);
            if (c < 0x20 || c == '"' || c == '\\') {
                plain = false;
                break;
            }
        }
        if (plain) {
            raw(s);
            put('"');
            return;
        }
        for (char ch : s) {
            const auto c = static_cast<unsigned char>(ch);
            switch (c) {
            case '"': raw("\\\""); break;
            case '\\': raw("\\\\"); break;
            case '\b': raw("\\b"); break;
            case '\f': raw("\\f"); break;
            case '\n': raw("\\n"); break;
            case '\r': raw("\\r"); break;
            case '\t': raw("\\t"); break;
            default:
                if (c < 0x20) {
                    raw("\\u00");
                    put(hex[c >> 4]);
                    put(hex[c & 0xF]);
                } else {
                    put(ch);
                }
            }
        }
        put('"');
    }
    // Hands the text over, NUL-terminated and trimmed to its length.
    char* finish() {
        *at_++ = '\0';
        const std::size_t length = static_cast<std::size_t>(at_ - buffer_);
        char* out = static_cast<char*>(std::realloc(buffer_, length));
        if (!out) out = buffer_;
        buffer_ = nullptr;
        return out;
    }

private:
    char* buffer_;
    char* end_;
    char* at_;
};

}  // namespace

char* writeDocument(const MappedIds& mapped, const KeptTokens& kept) {
    // A signed 64-bit id takes at most 20 characters, a triple 37, and a
    // token byte at most 6 once escaped; commas and brackets besides.
    constexpr std::size_t kTriple = 3 * 11 + 4 + 1;
    std::size_t bound = 80 + mapped.ids.size() * 21 + (mapped.triples.size() + kept.prosody.size()) * kTriple;
    for (const std::string& token : kept.tokens) bound += token.size() * 6 + 3;
    CompactWriter w(bound + 1);
    if (!w.ok()) return nullptr;
    w.raw("{\"phonemeIds\":[");
    for (std::size_t i = 0; i < mapped.ids.size(); ++i) {
        if (i) w.put(',');
        w.number(mapped.ids[i]);
    }
    w.raw("],\"prosodyFeatures\":[");
    for (std::size_t i = 0; i < mapped.triples.size(); ++i) {
        if (i) w.put(',');
        w.triple(mapped.triples[i]);
    }
    w.raw("],\"tokenProsody\":[");
    for (std::size_t i = 0; i < kept.prosody.size(); ++i) {
        if (i) w.put(',');
        w.triple(kept.prosody[i].value_or(ProsodyTriple{}));
    }
    w.raw("],\"tokens\":[");
    for (std::size_t i = 0; i < kept.tokens.size(); ++i) {
        if (i) w.put(',');
        w.string(kept.tokens[i]);
    }
    w.raw("]}");
    return w.finish();
}

// ---- Strict JSON ----------------------------------------------------------------------

namespace {

constexpr int kMaxDepth = 127;

// RapidJSON's events, passed on with the nesting counted: an array or
// object that would open level 128 ends the parse.
class EventAdapter : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, EventAdapter> {
public:
    explicit EventAdapter(JsonEvents& events) : events_(events) {}

    bool Null() { return events_.null(); }
    bool Bool(bool b) { return events_.boolean(b); }
    bool Int(int i) { return events_.integer(i); }
    bool Uint(unsigned u) { return events_.integer(u); }
    bool Int64(std::int64_t i) { return events_.integer(i); }
    bool Uint64(std::uint64_t u) {
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return events_.integer(static_cast<std::int64_t>(u));
        return events_.bigInteger();
    }
    bool Double(double) { return events_.fraction(); }
    bool RawNumber(const char*, rapidjson::SizeType, bool) { return false; }
    bool String(const char* s, rapidjson::SizeType n, bool) { return events_.string(std::string_view(s, n)); }
    bool Key(const char* s, rapidjson::SizeType n, bool) { return events_.key(std::string_view(s, n)); }
    bool StartObject() { return open() && events_.startObject(); }
    bool EndObject(rapidjson::SizeType) {
        --depth_;
        return events_.endObject();
    }
    bool StartArray() { return open() && events_.startArray(); }
    bool EndArray(rapidjson::SizeType) {
        --depth_;
        return events_.endArray();
    }

    bool tooDeep() const { return tooDeep_; }

private:
    bool open() {
        if (depth_ >= kMaxDepth) {
            tooDeep_ = true;
            return false;
        }
        ++depth_;
        return true;
    }

    JsonEvents& events_;
    int depth_ = 0;
    bool tooDeep_ = false;
};

// Builds a JsonValue. Containers are kept on an explicit stack, so the
// depth of the text never becomes recursion here.
class TreeBuilder final : public JsonEvents {
public:
    bool null() override { return add(JsonValue{}); }
    bool boolean(bool b) override {
        JsonValue v;
        v.kind = JsonValue::Kind::Bool;
        v.boolean = b;
        return add(std::move(v));
    }
    bool integer(std::int64_t i) override {
        JsonValue v;
        v.kind = JsonValue::Kind::Integer;
        v.integer = i;
        return add(std::move(v));
    }
    bool bigInteger() override {
        JsonValue v;
        v.kind = JsonValue::Kind::BigInteger;
        return add(std::move(v));
    }
    bool fraction() override {
        JsonValue v;
        v.kind = JsonValue::Kind::Double;
        return add(std::move(v));
    }
    bool string(std::string_view s) override {
        JsonValue v;
        v.kind = JsonValue::Kind::String;
        v.string.assign(s);
        return add(std::move(v));
    }
    bool key(std::string_view s) override {
        pendingKeys_.emplace_back(s);
        return true;
    }
    bool startObject() override { return open(JsonValue::Kind::Object); }
    bool endObject() override { return close(); }
    bool startArray() override { return open(JsonValue::Kind::Array); }
    bool endArray() override { return close(); }

    JsonValue takeRoot() { return std::move(root_); }

private:
    bool open(JsonValue::Kind kind) {
        JsonValue v;
        v.kind = kind;
        stack_.push_back(std::move(v));
        return true;
    }
    bool close() {
        JsonValue done = std::move(stack_.back());
        stack_.pop_back();
        return add(std::move(done));
    }
    bool add(JsonValue v) {
        if (stack_.empty()) {
            root_ = std::move(v);
            return true;
        }
        JsonValue& parent = stack_.back();
        if (parent.kind == JsonValue::Kind::Array) {
            parent.items.push_back(std::move(v));
        } else {
            parent.members.emplace_back(std::move(pendingKeys_.back()), std::move(v));
            pendingKeys_.pop_back();
        }
        return true;
    }

    std::vector<JsonValue> stack_;
    std::vector<std::string> pendingKeys_;
    JsonValue root_;
};

}  // namespace

namespace {

bool checkPreamble(std::string_view text, std::string* error) {
    const auto fail = [&](const char* why) {
        if (error) *error = why;
        return false;
    };
    if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
        static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF) {
        return fail("byte-order mark before the value");
    }
    // The reader takes a NUL byte for the end of the text; one inside it
    // would hide whatever follows.
    if (text.find('\0') != std::string_view::npos) return fail("NUL byte in the text");
    return true;
}

template <unsigned Flags, typename Stream>
bool parseWith(Stream& stream, JsonEvents& events, std::string* error) {
    rapidjson::Reader reader;
    EventAdapter adapter(events);
    const rapidjson::ParseResult result = reader.Parse<Flags | rapidjson::kParseValidateEncodingFlag |
                                                       rapidjson::kParseIterativeFlag>(stream, adapter);
    if (adapter.tooDeep()) {
        if (error) *error = "nesting deeper than 127 levels";
        return false;
    }
    if (result.IsError()) {
        if (error)
            *error = std::string(rapidjson::GetParseError_En(result.Code())) + " at offset " +
                     std::to_string(result.Offset());
        return false;
    }
    return true;
}

}  // namespace

bool readStrictJson(std::string_view text, JsonEvents& events, std::string* error) {
    if (!checkPreamble(text, error)) return false;
    rapidjson::MemoryStream stream(text.data(), text.size());
    return parseWith<rapidjson::kParseDefaultFlags>(stream, events, error);
}

bool readStrictJsonInPlace(std::string& text, JsonEvents& events, std::string* error) {
    if (!checkPreamble(text, error)) return false;
    // Strings are unescaped inside the text itself, which ends with the NUL
    // that std::string keeps after its last character.
    rapidjson::InsituStringStream stream(text.data());
    return parseWith<rapidjson::kParseInsituFlag>(stream, events, error);
}

std::optional<JsonValue> parseStrictJson(std::string_view text, std::string* error) {
    TreeBuilder builder;
    if (!readStrictJson(text, builder, error)) return std::nullopt;
    return builder.takeRoot();
}

}  // namespace kw::g2p
