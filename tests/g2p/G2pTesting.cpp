#include "tests/g2p/G2pTesting.h"

#include "g2p/src/encode.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace kw::g2ptest {

const G2pLibrary& G2pLibrary::built() {
    static const G2pLibrary library = [] {
        void* lib = dlopen(KW_G2P_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!lib) throw std::runtime_error(std::string("cannot load the library: ") + dlerror());
        G2pLibrary l;
        l.create = reinterpret_cast<CreateFn>(dlsym(lib, "kw_g2p_create"));
        l.encode = reinterpret_cast<EncodeFn>(dlsym(lib, "kw_g2p_encode"));
        l.freeString = reinterpret_cast<FreeFn>(dlsym(lib, "kw_g2p_free_string"));
        l.destroy = reinterpret_cast<DestroyFn>(dlsym(lib, "kw_g2p_destroy"));
        if (!l.create || !l.encode || !l.freeString || !l.destroy)
            throw std::runtime_error("the library lacks one of its four functions");
        return l;
    }();
    return library;
}

std::string G2pLibrary::encodeText(void* handle, const char* text, const char* lang) const {
    char* document = encode(handle, text, lang);
    if (!document) return "NULL";
    std::string out(document);
    freeString(document);
    return out;
}

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/kw-g2p-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::write(const std::string& name, std::string_view content) const {
    const std::string file = path_ + "/" + name;
    std::ofstream out(file, std::ios::binary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    return file;
}

std::string utf8(char32_t c) { return g2p::encodeUtf8(c); }

std::string jsonString(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out + "\"";
}

std::string authoredIdMapMembers() {
    // Every single-character symbol the five engines emit: ASCII letters,
    // digits and punctuation, the IPA letters, the stress mark, and the
    // private-use codes of the multi-character symbols.
    std::u32string symbols = U"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                             U" !,.:;?\"'¡¿«»–—…#[]"
                             U"ɛɔəøœɥʁʃʒɲɡβðɣʝɾˈʎɚɨɤɕʂɻãẽĩõũ";
    for (char32_t c = 0xE000; c <= 0xE061; ++c)
        if (c != 0xE01F && c != 0xE053) symbols.push_back(c);
    std::string out = "\"^\":[94],\"_\":[95],\"$\":[36]";
    for (char32_t c : symbols) {
        out += "," + jsonString(g2p::encodeUtf8(c)) + ":[" + std::to_string(static_cast<std::uint32_t>(c)) + "]";
    }
    return out;
}

std::string configWithMembers(const std::string& members) {
    return "{\"audio\":{\"sample_rate\":22050},\"phoneme_id_map\":{" + members + "}}";
}

std::string authoredConfig() {
    return configWithMembers(authoredIdMapMembers());
}

std::string expectedDocument(const std::vector<Token>& tokens, std::int64_t closingId) {
    std::string ids = "94,95";
    std::string features = "[0,0,0],[0,0,0]";
    std::string prosody;
    std::string texts;
    for (const Token& t : tokens) {
        const std::string triple =
            "[" + std::to_string(t.triple.a1) + "," + std::to_string(t.triple.a2) + "," + std::to_string(t.triple.a3) + "]";
        for (char32_t c : g2p::decodeUtf8(t.text)) {
            ids += "," + std::to_string(static_cast<std::uint32_t>(c));
            features += "," + triple;
        }
        ids += ",95";
        features += ",[0,0,0]";
        prosody += (prosody.empty() ? "" : ",") + triple;
        texts += (texts.empty() ? "" : ",") + jsonString(t.text);
    }
    ids += "," + std::to_string(closingId);
    features += ",[0,0,0]";
    return "{\"phonemeIds\":[" + ids + "],\"prosodyFeatures\":[" + features + "],\"tokenProsody\":[" + prosody +
           "],\"tokens\":[" + texts + "]}";
}

}  // namespace kw::g2ptest

#include "tests/g2p/EngineTesting.h"

namespace kw::g2ptest {

std::vector<Token> stressedWord(const std::u32string& symbols, int stressed) {
    std::vector<Token> out;
    const int count = static_cast<int>(symbols.size());
    for (int k = 0; k < count; ++k) {
        out.push_back({utf8(symbols[static_cast<std::size_t>(k)]), {0, k == stressed ? 2 : 0, count}});
    }
    return out;
}

std::vector<Token> join(std::initializer_list<std::vector<Token>> parts) {
    std::vector<Token> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

}  // namespace kw::g2ptest
