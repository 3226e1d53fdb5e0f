// A library under the grapheme-to-phoneme library's name that carries only
// some of its four functions: create and encode, no release functions.
extern "C" {

__attribute__((visibility("default"))) void* kw_g2p_create(const char*, const char*, const char*) { return nullptr; }

__attribute__((visibility("default"))) char* kw_g2p_encode(void*, const char*, const char*) { return nullptr; }
}
