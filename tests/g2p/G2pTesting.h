// What the library's tests share: the library loaded by path with its four
// functions bound by name (as the voice loads it), the authored id map in
// which every phoneme's id is its code point, and small files the tests
// write for themselves.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kw::g2ptest {

struct Triple {
    int a1 = 0;
    int a2 = 0;
    int a3 = 0;
};

// One kept token of an expected document and its prosody.
struct Token {
    std::string text;
    Triple triple;
};

class G2pLibrary {
public:
    using CreateFn = void* (*)(const char*, const char*, const char*);
    using EncodeFn = char* (*)(void*, const char*, const char*);
    using FreeFn = void (*)(char*);
    using DestroyFn = void (*)(void*);

    // The library the build made; the process keeps it loaded.
    static const G2pLibrary& built();

    CreateFn create = nullptr;
    EncodeFn encode = nullptr;
    FreeFn freeString = nullptr;
    DestroyFn destroy = nullptr;

    // encode's document, or "NULL" when it answers NULL.
    std::string encodeText(void* handle, const char* text, const char* lang) const;
};

// A folder of the test's own under the temporary folder, removed with it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string write(const std::string& name, std::string_view content) const;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// phoneme_id_map members (without braces) for every symbol the engines
// emit, each mapped to [its code point]; "^", "_" and "$" are 94, 95, 36.
std::string authoredIdMapMembers();
std::string configWithMembers(const std::string& members);
std::string authoredConfig();

// The document encode writes for these kept tokens under the authored map,
// closed by the id of the end marker (36 for "$", 63 for "?").
std::string expectedDocument(const std::vector<Token>& tokens, std::int64_t closingId = 36);

std::string jsonString(std::string_view text);
std::string utf8(char32_t c);

}  // namespace kw::g2ptest
