// The C interface as the voice uses it: the built library loaded by path,
// its four functions bound by name.
#include "tests/g2p/G2pTesting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kw::g2ptest {
namespace {

class G2pInterface : public ::testing::Test {
protected:
    const G2pLibrary& lib = G2pLibrary::built();
    TempDir dir;
    // 你 and 好 as the worked example reads them; no phrases.
    std::string single = dir.write("pinyin_single.json", R"({"20320":"ni3","22909":"hao3"})");
    std::string phrases = dir.write("pinyin_phrases.json", "{}");

    void* create(const std::string& config) { return lib.create(config.c_str(), single.c_str(), phrases.c_str()); }
};

struct CreateCase {
    const char* name;
    std::string config;
    enum Paths { Both, NullSingle, NullPhrases, MissingSingle, MissingPhrases, BadSingle } paths = Both;
};

std::string nested(int levels) {
    return std::string(static_cast<std::size_t>(levels), '[') + std::string(static_cast<std::size_t>(levels), ']');
}

TEST_F(G2pInterface, CreateFailsForEveryBrokenInput) {
    const std::string base = authoredIdMapMembers();
    const std::vector<CreateCase> cases = {
        {"byte-order mark", "\xEF\xBB\xBF" + authoredConfig()},
        {"trailing text", authoredConfig() + " x"},
        {"second value", authoredConfig() + "{}"},
        // The root object is the first level: 127 more arrays make 128.
        {"depth 128", "{\"deep\":" + nested(127) + ",\"phoneme_id_map\":{" + base + "}}"},
        {"fraction", configWithMembers(base + ",\"q\":[1.5]")},
        {"exponent", configWithMembers(base + ",\"q\":[1e2]")},
        {"above int64", configWithMembers(base + ",\"q\":[9223372036854775808]")},
        {"string id", configWithMembers(base + ",\"q\":[\"1\"]")},
        {"null id", configWithMembers(base + ",\"q\":[null]")},
        {"value not an array", configWithMembers(base + ",\"q\":3")},
        {"map is an array", "{\"phoneme_id_map\":[]}"},
        {"no map", "{\"audio\":{}}"},
        {"not an object", "[]"},
        {"not JSON", "{phoneme_id_map:{}}"},
        {"invalid UTF-8", "{\"x\":\"\xC3\x28\"," + configWithMembers(base).substr(1)},
        {"missing ^", configWithMembers("\"_\":[0],\"$\":[2]")},
        {"missing $", configWithMembers("\"^\":[1],\"_\":[0]")},
        {"missing _", configWithMembers("\"^\":[1],\"$\":[2]")},
        {"empty ^", configWithMembers("\"^\":[],\"_\":[0],\"$\":[2]")},
        {"NULL single path", authoredConfig(), CreateCase::NullSingle},
        {"NULL phrases path", authoredConfig(), CreateCase::NullPhrases},
        {"missing single file", authoredConfig(), CreateCase::MissingSingle},
        {"missing phrases file", authoredConfig(), CreateCase::MissingPhrases},
        {"single file no JSON", authoredConfig(), CreateCase::BadSingle},
    };
    const std::string missing = dir.path() + "/absent.json";
    const std::string bad = dir.write("bad.json", "{\"20320\":");
    for (const CreateCase& c : cases) {
        const char* s = single.c_str();
        const char* p = phrases.c_str();
        switch (c.paths) {
        case CreateCase::NullSingle: s = nullptr; break;
        case CreateCase::NullPhrases: p = nullptr; break;
        case CreateCase::MissingSingle: s = missing.c_str(); break;
        case CreateCase::MissingPhrases: p = missing.c_str(); break;
        case CreateCase::BadSingle: s = bad.c_str(); break;
        case CreateCase::Both: break;
        }
        void* handle = lib.create(c.config.c_str(), s, p);
        EXPECT_EQ(handle, nullptr) << c.name;
        lib.destroy(handle);
    }
    EXPECT_EQ(lib.create(nullptr, single.c_str(), phrases.c_str()), nullptr);
}

TEST_F(G2pInterface, CreateAcceptsTheEdgesOfTheStrictReader) {
    const std::string base = authoredIdMapMembers();
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"depth 127", "{\"deep\":" + nested(126) + ",\"phoneme_id_map\":{" + base + "}}"},
        {"largest int64 and negatives", configWithMembers(base + ",\"q\":[9223372036854775807,-9223372036854775808,-1]")},
        {"empty list for an ordinary key", configWithMembers(base + ",\"q\":[]")},
        {"white space after the value", authoredConfig() + " \n\t\r"},
        {"fractions elsewhere in the document", "{\"noise\":0.667," + authoredConfig().substr(1)},
    };
    for (const auto& [name, config] : cases) {
        void* handle = create(config);
        EXPECT_NE(handle, nullptr) << name;
        lib.destroy(handle);
    }
}

TEST_F(G2pInterface, EncodeRefusesEverythingButTheFiveCodes) {
    void* handle = create(authoredConfig());
    ASSERT_NE(handle, nullptr);
    for (const char* lang : {"en", "EN", "JA", "Zh", "j", "", "jpn", "zh "})
        EXPECT_EQ(lib.encodeText(handle, "hola", lang), "NULL") << "lang " << lang;
    EXPECT_EQ(lib.encode(handle, "hola", nullptr), nullptr);
    EXPECT_EQ(lib.encode(handle, nullptr, "es"), nullptr);
    EXPECT_EQ(lib.encode(nullptr, "hola", "es"), nullptr);
    EXPECT_EQ(lib.encode(handle, "ho\xC0\x80la", "es"), nullptr);
    EXPECT_EQ(lib.encode(handle, "ho\xED\xA0\x80la", "es"), nullptr);  // an encoded surrogate
    EXPECT_EQ(lib.encode(handle, "hola", "e\xFF"), nullptr);
    // A failed encode leaves the handle usable.
    EXPECT_NE(lib.encodeText(handle, "hola", "es"), "NULL");
    lib.destroy(handle);
    lib.destroy(nullptr);
    lib.freeString(nullptr);
}

TEST_F(G2pInterface, WritesTheWholeDocumentCompactlyWithSortedKeys) {
    void* handle = create(authoredConfig());
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(lib.encodeText(handle, "Hola, mundo.", "es"),
              "{\"phonemeIds\":[94,95,712,95,111,95,108,95,97,95,44,95,32,95,109,95,712,95,117,95,110,95,100,95,"
              "111,95,46,95,36],\"prosodyFeatures\":[[0,0,0],[0,0,0],[0,2,3],[0,0,0],[0,2,3],[0,0,0],[0,0,3],"
              "[0,0,0],[0,0,3],[0,0,0],[0,0,0],[0,0,0],[0,0,0],[0,0,0],[0,0,5],[0,0,0],[0,2,5],[0,0,0],[0,2,5],"
              "[0,0,0],[0,0,5],[0,0,0],[0,0,5],[0,0,0],[0,0,5],[0,0,0],[0,0,0],[0,0,0],[0,0,0]],\"tokenProsody\":"
              "[[0,2,3],[0,2,3],[0,0,3],[0,0,3],[0,0,0],[0,0,0],[0,0,5],[0,2,5],[0,2,5],[0,0,5],[0,0,5],[0,0,5],"
              "[0,0,0]],\"tokens\":[\"ˈ\",\"o\",\"l\",\"a\",\",\",\" \",\"m\",\"ˈ\",\"u\",\"n\",\"d\",\"o\",\".\"]}");
    // No tokens: BOS, PAD and the closing id, and empty token lists.
    EXPECT_EQ(lib.encodeText(handle, "", "zh"),
              "{\"phonemeIds\":[94,95,36],\"prosodyFeatures\":[[0,0,0],[0,0,0],[0,0,0]],\"tokenProsody\":[],"
              "\"tokens\":[]}");
    // A curly quotation mark becomes the ASCII one, which the writer escapes.
    EXPECT_EQ(lib.encodeText(handle, "\u201C", "zh"),
              "{\"phonemeIds\":[94,95,34,95,36],\"prosodyFeatures\":[[0,0,0],[0,0,0],[0,0,0],[0,0,0],[0,0,0]],"
              "\"tokenProsody\":[[0,0,0]],\"tokens\":[\"\\\"\"]}");
    lib.destroy(handle);
}

TEST_F(G2pInterface, TheLastEndMarkerClosesTheUtterance) {
    void* handle = create(authoredConfig());
    ASSERT_NE(handle, nullptr);
    const Token hao1{"x", {3, 1, 1}}, hao2{"\uE02A", {3, 1, 1}}, hao3{"\uE048", {3, 1, 1}};
    EXPECT_EQ(lib.encodeText(handle, "好？", "zh"), expectedDocument({hao1, hao2, hao3}, 63));
    // The marker need not end the text: the last one in it decides.
    EXPECT_EQ(lib.encodeText(handle, "好?好", "zh"), expectedDocument({hao1, hao2, hao3, hao1, hao2, hao3}, 63));
    EXPECT_EQ(lib.encodeText(handle, "¿Qué?", "es"),
              expectedDocument({{"¿", {}}, {"k", {0, 0, 2}}, {"ˈ", {0, 2, 2}}, {"e", {0, 2, 2}}}, 63));
    // The marker of one utterance does not leak into the next.
    EXPECT_EQ(lib.encodeText(handle, "好", "zh"), expectedDocument({hao1, hao2, hao3}, 36));
    lib.destroy(handle);
}

TEST_F(G2pInterface, ClosingMarkerWithoutAnIdFailsTheUtterance) {
    // The same map without "?": inside a token it would only be skipped.
    void* handle = create(configWithMembers("\"^\":[1,9],\"_\":[0],\"$\":[2],\"x\":[7],\"\uE02A\":[8],\"\uE048\":[4]"));
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(lib.encodeText(handle, "好?", "zh"), "NULL");
    // "^" maps to [1, 9]: only its first id opens the utterance.
    EXPECT_EQ(lib.encodeText(handle, "好", "zh"),
              "{\"phonemeIds\":[1,0,7,0,8,0,4,0,2],\"prosodyFeatures\":[[0,0,0],[0,0,0],[3,1,1],[0,0,0],[3,1,1],"
              "[0,0,0],[3,1,1],[0,0,0],[0,0,0]],\"tokenProsody\":[[3,1,1],[3,1,1],[3,1,1]],\"tokens\":[\"x\",\"\uE02A\",\"\uE048\"]}");
    lib.destroy(handle);
}

TEST_F(G2pInterface, ACharacterWithSeveralIdsAddsThemAll) {
    void* handle = create(configWithMembers("\"^\":[1],\"_\":[0],\"$\":[2],\"a\":[5,6],\"b\":[]"));
    ASSERT_NE(handle, nullptr);
    // Spanish "a" is a function word: one token a with (0, 0, 1).
    EXPECT_EQ(lib.encodeText(handle, "a", "es"),
              "{\"phonemeIds\":[1,0,5,6,0,2],\"prosodyFeatures\":[[0,0,0],[0,0,0],[0,0,1],[0,0,1],[0,0,0],[0,0,0]],"
              "\"tokenProsody\":[[0,0,1]],\"tokens\":[\"a\"]}");
    lib.destroy(handle);
}

TEST_F(G2pInterface, AStringOutlivesItsHandle) {
    void* handle = create(authoredConfig());
    ASSERT_NE(handle, nullptr);
    char* document = lib.encode(handle, "Le chat dort.", "fr");
    ASSERT_NE(document, nullptr);
    const std::string copy(document);
    lib.destroy(handle);
    EXPECT_EQ(std::string(document), copy);
    lib.freeString(document);
}

// Separate handles share nothing but the process-wide tables; this runs
// under the thread sanitizer in the sanitizer build.
TEST_F(G2pInterface, EightThreadsWithTheirOwnHandles) {
    const std::vector<std::pair<const char*, const char*>> utterances = {
        {"你好，你好？", "zh"}, {"Hola ¿qué tal?", "es"}, {"Olá, tudo bem?", "pt"}, {"Le chat dort.", "fr"},
        {"今日は良い天気ですね。", "ja"}};
    std::vector<std::string> expected;
    {
        void* handle = create(authoredConfig());
        ASSERT_NE(handle, nullptr);
        for (const auto& [text, lang] : utterances) expected.push_back(lib.encodeText(handle, text, lang));
        lib.destroy(handle);
    }
    const std::string config = authoredConfig();
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            void* handle = create(config);
            if (!handle) {
                ++mismatches;
                return;
            }
            for (int round = 0; round < 50; ++round) {
                const std::size_t k = static_cast<std::size_t>(round + t) % utterances.size();
                if (lib.encodeText(handle, utterances[k].first, utterances[k].second) != expected[k]) ++mismatches;
            }
            lib.destroy(handle);
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
}  // namespace kw::g2ptest
