// The C interface: the handle with its engine registry and id mapper, and
// the four exported functions. Nothing thrown inside crosses this boundary:
// every entry point answers NULL (or does nothing) instead.
#include "g2p/src/lib.h"

#include "g2p/src/encode.h"
#include "g2p/src/engines.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#define KW_G2P_EXPORT extern "C" __attribute__((visibility("default")))

namespace kw::g2p {
namespace {

std::optional<std::string> readWholeFile(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> out;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        std::string data;
        data.reserve(static_cast<std::size_t>(st.st_size));
        char buffer[65536];
        bool ok = true;
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n == 0) break;
            if (n < 0) {
                if (errno == EINTR) continue;
                ok = false;
                break;
            }
            data.append(buffer, static_cast<std::size_t>(n));
        }
        if (ok) out = std::move(data);
    }
    ::close(fd);
    return out;
}

// phoneme_id_map from the configuration, or nullopt when the text is not a
// JSON object with a well-formed map.
std::optional<PhonemeIdMap> readIdMap(std::string_view configText) {
    const std::optional<JsonValue> root = parseStrictJson(configText, nullptr);
    if (!root || root->kind != JsonValue::Kind::Object) return std::nullopt;
    const JsonValue* mapValue = nullptr;
    for (const auto& [key, value] : root->members)
        if (key == "phoneme_id_map") mapValue = &value;  // a repeated key keeps its last value
    if (!mapValue || mapValue->kind != JsonValue::Kind::Object) return std::nullopt;
    PhonemeIdMap idMap;
    for (const auto& [key, value] : mapValue->members) {
        if (value.kind != JsonValue::Kind::Array) return std::nullopt;
        std::vector<std::int64_t> ids;
        ids.reserve(value.items.size());
        for (const JsonValue& item : value.items) {
            if (item.kind != JsonValue::Kind::Integer) return std::nullopt;
            ids.push_back(item.integer);
        }
        idMap[key] = std::move(ids);
    }
    return idMap;
}

bool isServedLanguage(std::string_view lang) {
    return lang == "ja" || lang == "zh" || lang == "es" || lang == "fr" || lang == "pt";
}

}  // namespace

struct G2pHandle {
    std::map<std::string, std::unique_ptr<G2pEngine>> engines;
    std::mutex lock;
    std::string lastEndMarker = "$";
    PhonemeIdMapper mapper;

    explicit G2pHandle(PhonemeIdMapper m) : mapper(std::move(m)) {}
};

namespace {

G2pHandle* create(const char* configJson, const char* singlePath, const char* phrasesPath) {
    if (!configJson) return nullptr;
    const std::string_view config(configJson);
    if (!isValidUtf8(config)) return nullptr;
    std::optional<PhonemeIdMap> idMap = readIdMap(config);
    if (!idMap) return nullptr;

    if (!singlePath || !isValidUtf8(singlePath)) return nullptr;
    std::optional<std::string> singleText = readWholeFile(singlePath);
    if (!singleText) return nullptr;
    if (!phrasesPath || !isValidUtf8(phrasesPath)) return nullptr;
    std::optional<std::string> phraseText = readWholeFile(phrasesPath);
    if (!phraseText) return nullptr;

    std::map<std::string, std::unique_ptr<G2pEngine>> engines;
    auto japanese = makeJapaneseEngine();
    if (std::holds_alternative<std::string>(japanese)) return nullptr;
    engines["ja"] = std::move(std::get<std::unique_ptr<G2pEngine>>(japanese));
    // The dictionaries move into the engine; the file texts are used up.
    auto chinese = makeChineseEngine(std::move(*singleText), std::move(*phraseText));
    if (std::holds_alternative<std::string>(chinese)) return nullptr;
    engines["zh"] = std::move(std::get<std::unique_ptr<G2pEngine>>(chinese));
    engines["es"] = makeSpanishEngine();
    engines["fr"] = makeFrenchEngine();
    engines["pt"] = makePortugueseEngine();

    auto mapper = PhonemeIdMapper::build(std::move(*idMap));
    if (std::holds_alternative<std::string>(mapper)) return nullptr;
    auto handle = std::make_unique<G2pHandle>(std::move(std::get<PhonemeIdMapper>(mapper)));
    handle->engines = std::move(engines);
    return handle.release();
}

char* encode(G2pHandle* handle, const char* text, const char* lang) {
    if (!handle || !lang) return nullptr;
    const std::string_view code(lang);
    if (!isValidUtf8(code) || code.size() != 2 || !isServedLanguage(code)) return nullptr;
    if (!text) return nullptr;
    const std::string_view utterance(text);
    if (!isValidUtf8(utterance)) return nullptr;

    const auto engine = handle->engines.find(std::string(code));
    if (engine == handle->engines.end()) return nullptr;
    std::optional<EngineOutput> output = engine->second->phonemize(utterance);
    if (!output) return nullptr;

    KeptTokens kept = keepTokens(std::move(*output));
    {
        std::lock_guard guard(handle->lock);
        handle->lastEndMarker = kept.endMarker;
    }
    {
        std::lock_guard guard(handle->lock);
        kept.endMarker = handle->lastEndMarker;
    }
    const std::optional<MappedIds> mapped = handle->mapper.map(kept.tokens, kept.prosody, kept.endMarker);
    if (!mapped) return nullptr;

    return writeDocument(*mapped, kept);
}

}  // namespace
}  // namespace kw::g2p

// The opaque handle is the G2pHandle itself.
KW_G2P_EXPORT kw_g2p_handle* kw_g2p_create(const char* config_json, const char* pinyin_single_path,
                                           const char* pinyin_phrases_path) {
    try {
        return reinterpret_cast<kw_g2p_handle*>(kw::g2p::create(config_json, pinyin_single_path, pinyin_phrases_path));
    } catch (...) {
        return nullptr;
    }
}

KW_G2P_EXPORT char* kw_g2p_encode(kw_g2p_handle* handle, const char* text, const char* lang) {
    try {
        return kw::g2p::encode(reinterpret_cast<kw::g2p::G2pHandle*>(handle), text, lang);
    } catch (...) {
        return nullptr;
    }
}

KW_G2P_EXPORT void kw_g2p_free_string(char* s) {
    std::free(s);
}

KW_G2P_EXPORT void kw_g2p_destroy(kw_g2p_handle* handle) {
    try {
        delete reinterpret_cast<kw::g2p::G2pHandle*>(handle);
    } catch (...) {
    }
}
