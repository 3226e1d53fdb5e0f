// Engine tables run through the library's own objects: one handle over
// dictionaries the test writes, and whole output documents compared.
#pragma once

#include "g2p/src/lib.h"
#include "tests/g2p/G2pTesting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kw::g2ptest {

struct EngineCase {
    std::string text;
    std::vector<Token> tokens;
    std::int64_t closingId = 36;
};

class EngineHandle {
public:
    explicit EngineHandle(const std::string& singleJson = "{}", const std::string& phraseJson = "{}",
                          const std::string& extraMembers = "") {
        const std::string single = dir_.write("single.json", singleJson);
        const std::string phrases = dir_.write("phrases.json", phraseJson);
        std::string members = authoredIdMapMembers();
        if (!extraMembers.empty()) members += "," + extraMembers;
        handle_ = kw_g2p_create(configWithMembers(members).c_str(), single.c_str(), phrases.c_str());
    }
    ~EngineHandle() { kw_g2p_destroy(handle_); }
    EngineHandle(const EngineHandle&) = delete;
    EngineHandle& operator=(const EngineHandle&) = delete;

    bool valid() const { return handle_ != nullptr; }
    std::string encode(const std::string& text, const char* lang) const {
        char* document = kw_g2p_encode(handle_, text.c_str(), lang);
        if (!document) return "NULL";
        std::string out(document);
        kw_g2p_free_string(document);
        return out;
    }
    void expectAll(const std::vector<EngineCase>& cases, const char* lang) const {
        for (const EngineCase& c : cases)
            EXPECT_EQ(encode(c.text, lang), expectedDocument(c.tokens, c.closingId)) << lang << ": " << c.text;
    }

private:
    TempDir dir_;
    kw_g2p_handle* handle_ = nullptr;
};

// The tokens of one word whose symbols are given as one string of single
// characters, each with (0, s, count), s = 2 on the stressed index.
std::vector<Token> stressedWord(const std::u32string& symbols, int stressed);
// Tokens joined in text order.
std::vector<Token> join(std::initializer_list<std::vector<Token>> parts);
inline const Token kSpace{" ", {}};

}  // namespace kw::g2ptest
