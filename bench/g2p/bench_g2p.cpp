// libkelwick_g2p as the voice uses it: loaded by path, one handle over the
// shipped dictionaries, one encode per 200-character utterance (Japanese:
// 100 characters). Items are characters, so items_per_second reads as
// characters per second.
#include "g2p/src/engines.h"

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace {

using CreateFn = void* (*)(const char*, const char*, const char*);
using EncodeFn = char* (*)(void*, const char*, const char*);
using FreeFn = void (*)(char*);
using DestroyFn = void (*)(void*);

struct Library {
    CreateFn create;
    EncodeFn encode;
    FreeFn freeString;
    DestroyFn destroy;
};

const Library& library() {
    static const Library lib = [] {
        void* handle = dlopen(KW_G2P_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!handle) throw std::runtime_error(dlerror());
        return Library{reinterpret_cast<CreateFn>(dlsym(handle, "kw_g2p_create")),
                       reinterpret_cast<EncodeFn>(dlsym(handle, "kw_g2p_encode")),
                       reinterpret_cast<FreeFn>(dlsym(handle, "kw_g2p_free_string")),
                       reinterpret_cast<DestroyFn>(dlsym(handle, "kw_g2p_destroy"))};
    }();
    return lib;
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// A voice configuration shaped like a real one: audio settings beside a
// phoneme_id_map of a few hundred symbols with small ids.
const std::string& config() {
    static const std::string text = [] {
        std::u32string symbols = U"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 !?,.:;\"'¡¿«»–—…#[]"
                                 U"ɛɔəøœɥʁʃʒɲɡβðɣʝɾˈʎɚɨɤɕʂɻãẽĩõũ";
        for (char32_t c = 0xE000; c <= 0xE061; ++c)
            if (c != 0xE01F && c != 0xE053) symbols.push_back(c);
        std::string map = "\"_\":[0],\"^\":[1],\"$\":[2]";
        int id = 3;
        for (char32_t c : symbols) {
            std::string key;
            if (c == U'"' || c == U'\\') key.push_back('\\');
            appendUtf8(key, c);
            map += ",\"" + key + "\":[" + std::to_string(id++) + "]";
        }
        return "{\"audio\":{\"sample_rate\":22050,\"quality\":\"medium\"},\"inference\":{\"noise_scale\":0.667,"
               "\"length_scale\":1,\"noise_w\":0.8},\"num_symbols\":256,\"phoneme_id_map\":{" + map + "}}";
    }();
    return text;
}

std::string single() {
    return std::string(KW_G2P_RUNTIME_DIR) + "/pinyin_single.json";
}

std::string phrases() {
    return std::string(KW_G2P_RUNTIME_DIR) + "/pinyin_phrases.json";
}

// Sentences repeated to exactly `length` characters.
std::string utterance(const std::u32string& sentence, std::size_t length = 200) {
    std::u32string text;
    while (text.size() < length) text += sentence;
    text.resize(length);
    std::string out;
    for (char32_t c : text) appendUtf8(out, c);
    return out;
}

void BM_Create(benchmark::State& state) {
    const Library& lib = library();
    const std::string s = single(), p = phrases();
    for (auto _ : state) {
        void* handle = lib.create(config().c_str(), s.c_str(), p.c_str());
        if (!handle) {
            state.SkipWithError("create failed");
            return;
        }
        lib.destroy(handle);
    }
}
BENCHMARK(BM_Create)->Unit(benchmark::kMillisecond);

// The Japanese engine alone (MeCab's model over the staged dictionary),
// through the library's own objects.
void BM_CreateJapanese(benchmark::State& state) {
    const std::string folder = std::string(KW_G2P_RUNTIME_DIR) + "/naist-jdic";
    for (auto _ : state) {
        auto engine = kw::g2p::makeJapaneseEngine(folder);
        if (std::holds_alternative<std::string>(engine)) {
            state.SkipWithError("the Japanese engine cannot be built");
            return;
        }
        benchmark::DoNotOptimize(engine);
    }
}
BENCHMARK(BM_CreateJapanese)->Unit(benchmark::kMillisecond);

void BM_Encode(benchmark::State& state, const char* lang, const std::u32string& sentence, std::size_t length = 200) {
    const Library& lib = library();
    static void* handle = lib.create(config().c_str(), single().c_str(), phrases().c_str());
    if (!handle) {
        state.SkipWithError("create failed");
        return;
    }
    const std::string text = utterance(sentence, length);
    for (auto _ : state) {
        char* document = lib.encode(handle, text.c_str(), lang);
        if (!document) {
            state.SkipWithError("encode failed");
            return;
        }
        benchmark::DoNotOptimize(document);
        lib.freeString(document);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * length));
}
BENCHMARK_CAPTURE(BM_Encode, zh, "zh",
                  U"今天天气很好，我们一起去公园散步吧。银行的工作人员说，长城和重庆都很有名，一样值得去看看。")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Encode, ja, "ja",
                  U"今日は良い天気ですね。2024年に学生と一緒に本当に行きました。ABCを使う方法は、明日説明します！", 100)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Encode, es, "es",
                  U"Hola, ¿qué tal? Mañana vamos a la ciudad con nuestros amigos para ver la exposición. ")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Encode, fr, "fr",
                  U"Bonjour, le chat dort près de la fenêtre. Nous allons au marché ce matin avec les enfants. ")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Encode, pt, "pt",
                  U"Olá, tudo bem? Amanhã vamos à cidade com os nossos amigos para ver a exposição nova. ")
    ->Unit(benchmark::kMicrosecond);

}  // namespace
