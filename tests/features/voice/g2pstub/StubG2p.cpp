// A stand-in for the grapheme-to-phoneme library with its four functions.
// It writes each call to the file named by the configuration's "stub_log"
// member, answers NULL from create when the configuration holds
// "stub_fail_create", and hands out strings of its own allocation, so a
// leak or a release through the wrong allocator shows under the sanitizers.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string logPath;

void note(const char* what) {
  if (logPath.empty()) return;
  if (FILE* f = std::fopen(logPath.c_str(), "a")) {
    std::fprintf(f, "%s\n", what);
    std::fclose(f);
  }
}

std::string member(const std::string& config, const std::string& key) {
  const std::string quoted = "\"" + key + "\": \"";
  const std::size_t at = config.find(quoted);
  if (at == std::string::npos) return {};
  const std::size_t start = at + quoted.size();
  return config.substr(start, config.find('"', start) - start);
}

struct Handle {
  int encoded = 0;
};

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void* kw_g2p_create(const char* config, const char*, const char*) {
  if (!config) return nullptr;
  const std::string text(config);
  logPath = member(text, "stub_log");
  note("create");
  if (text.find("stub_fail_create") != std::string::npos) return nullptr;
  return new Handle;
}

__attribute__((visibility("default"))) char* kw_g2p_encode(void* handle, const char* text, const char* lang) {
  if (!handle || !text || !lang) return nullptr;
  note("encode");
  ++static_cast<Handle*>(handle)->encoded;
  const std::string document = std::string("{\"phonemeIds\":[1,2,3],\"lang\":\"") + lang + "\"}";
  char* out = static_cast<char*>(std::malloc(document.size() + 1));
  std::memcpy(out, document.c_str(), document.size() + 1);
  return out;
}

__attribute__((visibility("default"))) void kw_g2p_free_string(char* s) {
  if (!s) return;
  note("free");
  std::free(s);
}

__attribute__((visibility("default"))) void kw_g2p_destroy(void* handle) {
  if (!handle) return;
  note("destroy");
  delete static_cast<Handle*>(handle);
}
}
