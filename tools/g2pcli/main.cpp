// kelwick-g2p --config FILE --single FILE --phrases FILE --lang CODE TEXT
//
// Prints the output document of one utterance, or NULL when the library
// answers NULL (create or encode). --library PATH loads another build of the
// library than the one this program was built with.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

namespace {

using CreateFn = void* (*)(const char*, const char*, const char*);
using EncodeFn = char* (*)(void*, const char*, const char*);
using FreeFn = void (*)(char*);
using DestroyFn = void (*)(void*);

std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return text.str();
}

int usage() {
    std::cerr << "usage: kelwick-g2p --config FILE --single FILE --phrases FILE --lang CODE [--library PATH] TEXT\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string config, single, phrases, lang, library = KW_G2P_LIBRARY;
    std::optional<std::string> text;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&](std::string& into) {
            if (i + 1 >= argc) return false;
            into = argv[++i];
            return true;
        };
        bool ok = true;
        if (arg == "--config")
            ok = value(config);
        else if (arg == "--single")
            ok = value(single);
        else if (arg == "--phrases")
            ok = value(phrases);
        else if (arg == "--lang")
            ok = value(lang);
        else if (arg == "--library")
            ok = value(library);
        else if (!text && (arg.empty() || arg[0] != '-'))
            text = arg;
        else
            ok = false;
        if (!ok) return usage();
    }
    if (config.empty() || single.empty() || phrases.empty() || lang.empty() || !text) return usage();

    const std::optional<std::string> configText = readFile(config);
    if (!configText) {
        std::cerr << "kelwick-g2p: cannot read " << config << "\n";
        return 2;
    }
    void* lib = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        std::cerr << "kelwick-g2p: " << dlerror() << "\n";
        return 2;
    }
    const auto create = reinterpret_cast<CreateFn>(dlsym(lib, "kw_g2p_create"));
    const auto encode = reinterpret_cast<EncodeFn>(dlsym(lib, "kw_g2p_encode"));
    const auto freeString = reinterpret_cast<FreeFn>(dlsym(lib, "kw_g2p_free_string"));
    const auto destroy = reinterpret_cast<DestroyFn>(dlsym(lib, "kw_g2p_destroy"));
    if (!create || !encode || !freeString || !destroy) {
        std::cerr << "kelwick-g2p: " << library << " lacks one of the four functions\n";
        return 2;
    }

    int status = 1;
    void* handle = create(configText->c_str(), single.c_str(), phrases.c_str());
    char* document = handle ? encode(handle, text->c_str(), lang.c_str()) : nullptr;
    if (document) {
        std::cout << document << "\n";
        freeString(document);
        status = 0;
    } else {
        std::cout << "NULL\n";
    }
    destroy(handle);
    dlclose(lib);
    return status;
}
