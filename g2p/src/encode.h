// The pieces every language engine and the C interface share: the engine
// interface and its result, the multi-character symbol table, the boundary
// sets, the id mapper, the dispatcher that turns one engine result into the
// output document, and the small UTF-8 and JSON helpers they are built on.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace kw::g2p {

// ---- UTF-8 -------------------------------------------------------------

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view text);
// Decodes text that isValidUtf8 accepted; an invalid sequence becomes
// U+FFFD so that a caller that skipped the check still gets scalar values.
std::u32string decodeUtf8(std::string_view text);
void appendUtf8(std::string& out, char32_t c);
std::string encodeUtf8(char32_t c);
std::string encodeUtf8(std::u32string_view text);

// Unicode White_Space, and "alphabetic or numeric", as ICU answers them.
bool isUnicodeWhiteSpace(char32_t c);
bool isAlphabeticOrNumeric(char32_t c);

// ---- Engine interface ----------------------------------------------------

struct ProsodyTriple {
    std::int32_t a1 = 0;
    std::int32_t a2 = 0;
    std::int32_t a3 = 0;
    bool operator==(const ProsodyTriple&) const = default;
};

struct EngineOutput {
    std::vector<std::string> tokens;
    std::vector<std::optional<ProsodyTriple>> prosody;
};

// The text handed back by inputCheck, or the reason it refused the text.
struct InputCheckResult {
    std::optional<std::string> text;
    std::string error;
};

class G2pEngine {
public:
    virtual ~G2pEngine() = default;
    // The utterance as the caller gave it; nullopt is the engine's failure,
    // which carries nothing out of the library.
    virtual std::optional<EngineOutput> phonemize(std::string_view text) const = 0;
    virtual std::string languageCode() const = 0;
    virtual std::string code() const { return languageCode(); }
    // Not used by encode: a caller that wants a bound on the utterance and
    // no control characters asks for it.
    virtual InputCheckResult inputCheck(std::string_view text) const;
};

inline constexpr std::size_t kInputCheckMaxCharacters = 10000;

// ---- Multi-character symbols ----------------------------------------------

// The private-use character of a multi-character phoneme symbol, or nullopt
// for any other string. Built once per process on first use.
std::optional<char32_t> lookupSymbol(std::string_view symbol);
// Every (symbol, code point) pair, for tests and tools.
const std::vector<std::pair<std::string, char32_t>>& symbolTableEntries();
// A token as it leaves an engine: a table symbol becomes its one character.
std::string convertSymbol(std::string token);

// ---- Boundary tokens ----------------------------------------------------------

bool isBoundaryToken(std::string_view token);
bool isEndMarker(std::string_view token);

// ---- Diagnostics ----------------------------------------------------------------

// Raised for an id-map miss inside a token. No sink is installed unless a
// host of the library's code (a test) installs one; nothing is written.
using DiagnosticSink = void (*)(std::string_view message, std::string_view field, std::string_view value);
void setDiagnosticSink(DiagnosticSink sink);

// ---- Id mapping ------------------------------------------------------------------

// Hashing that looks a std::string key up by any string view.
struct TransparentStringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

using PhonemeIdMap =
    std::unordered_map<std::string, std::vector<std::int64_t>, TransparentStringHash, std::equal_to<>>;

struct MappedIds {
    std::vector<std::int64_t> ids;
    std::vector<ProsodyTriple> triples;
};

class PhonemeIdMapper {
public:
    PhonemeIdMapper() = default;
    // Moves only: the id cache points into the map's own entries.
    PhonemeIdMapper(PhonemeIdMapper&&) = default;
    PhonemeIdMapper& operator=(PhonemeIdMapper&&) = default;
    PhonemeIdMapper(const PhonemeIdMapper&) = delete;
    PhonemeIdMapper& operator=(const PhonemeIdMapper&) = delete;

    // Fails with the text of the first missing special symbol.
    static std::variant<PhonemeIdMapper, std::string> build(PhonemeIdMap idMap);

    // nullopt when the end marker has no id.
    std::optional<MappedIds> map(const std::vector<std::string>& tokens,
                                 const std::vector<std::optional<ProsodyTriple>>& prosody,
                                 std::string_view endMarker) const;

    std::int64_t bosId() const { return bosId_; }
    std::int64_t eosId() const { return eosId_; }
    std::int64_t padId() const { return padId_; }

private:
    PhonemeIdMap idMap_;
    std::int64_t bosId_ = 0;
    std::int64_t eosId_ = 0;
    std::int64_t padId_ = 0;
    // The id lists of the characters most tokens are made of (ASCII, the
    // IPA letters and the private-use symbol codes), found without hashing.
    static constexpr char32_t kLowCount = 0x0400;
    static constexpr char32_t kPrivateFirst = 0xE000;
    static constexpr char32_t kPrivateCount = 0x0062;
    std::vector<const std::vector<std::int64_t>*> low_;
    std::vector<const std::vector<std::int64_t>*> privateUse_;
    void index();
    const std::vector<std::int64_t>* idsOf(std::string_view character) const;
};

// ---- Dispatch -----------------------------------------------------------------------

// The tokens an engine result keeps once boundary tokens are removed, and
// the end marker its last end marker chose ("$" when there is none).
struct KeptTokens {
    std::vector<std::string> tokens;
    std::vector<std::optional<ProsodyTriple>> prosody;
    std::string endMarker = "$";
};
KeptTokens keepTokens(EngineOutput output);

// The compact output document with its keys in byte order, as a
// NUL-terminated string from malloc (the caller frees it), or nullptr when
// memory runs out.
char* writeDocument(const MappedIds& mapped, const KeptTokens& kept);

// ---- Strict JSON ----------------------------------------------------------------------

struct JsonValue {
    enum class Kind : std::uint8_t { Null, Bool, Integer, BigInteger, Double, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    std::int64_t integer = 0;  // Integer: every value that fits in a signed 64-bit integer
    std::string string;
    std::vector<JsonValue> items;
    std::vector<std::pair<std::string, JsonValue>> members;  // in text order, duplicates kept
};

// The events of a JSON text, in order. Returning false stops the reading.
class JsonEvents {
public:
    virtual ~JsonEvents() = default;
    virtual bool null() = 0;
    virtual bool boolean(bool value) = 0;
    virtual bool integer(std::int64_t value) = 0;  // every integer within the signed 64-bit range
    virtual bool bigInteger() = 0;                 // an integer above it
    virtual bool fraction() = 0;                   // a fraction or an exponent form
    virtual bool string(std::string_view value) = 0;
    virtual bool key(std::string_view name) = 0;
    virtual bool startObject() = 0;
    virtual bool endObject() = 0;
    virtual bool startArray() = 0;
    virtual bool endArray() = 0;
};

// RFC 8259 JSON, one value followed by white space only, valid UTF-8, no
// byte-order mark, nesting at most 127 deep. On failure the error says why.
std::optional<JsonValue> parseStrictJson(std::string_view text, std::string* error);
// The same reading, with the events handed to the caller as they come.
bool readStrictJson(std::string_view text, JsonEvents& events, std::string* error);
// The same, faster, for a text the caller no longer needs: its strings are
// unescaped in place, and the views the events carry point into it.
bool readStrictJsonInPlace(std::string& text, JsonEvents& events, std::string* error);

}  // namespace kw::g2p
