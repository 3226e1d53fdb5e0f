#include "features/voice/NativeOndiSynthesizer.h"

#include <dlfcn.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <utility>

#include "features/voice/NativeSoundFile.h"
#include "support/base/NativeError.h"
#include "support/json/JSON.h"

namespace kw {

namespace {

using CreateFunction = void* (*)(const char* config, const char* pinyinSingle, const char* pinyinPhrases);
using EncodeFunction = char* (*)(void* handle, const char* text, const char* language);
using FreeFunction = void (*)(char* text);
using DestroyFunction = void (*)(void* handle);

[[noreturn]] void fail(const char* code) { throw NativeError(code, code); }

std::optional<std::string> readWhole(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return bytes.str();
}

// The g2p library takes two-letter codes; the catalog may give a region.
std::string g2pLanguage(const std::string& language) {
  std::string code = language.substr(0, 2);
  for (char& c : code) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return code;
}

std::string uniqueName() {
  static std::atomic<unsigned> counter = 0;
  std::ostringstream name;
  name << "speech-" << ::getpid() << "-" << ++counter << ".wav";
  return name.str();
}

}  // namespace

struct NativeOndiSynthesizer::Loaded {
  void* library = nullptr;
  void* handle = nullptr;
  EncodeFunction encode = nullptr;
  FreeFunction freeString = nullptr;
  DestroyFunction destroy = nullptr;
  std::string language;
  std::unique_ptr<VoiceModelRunner> runner;

  ~Loaded() {
    // The runner (and the runtime it holds) goes first; then the handle,
    // then the library its code lives in.
    runner.reset();
    if (handle && destroy) destroy(handle);
    if (library) dlclose(library);
  }
};

NativeOndiSynthesizer::NativeOndiSynthesizer(std::filesystem::path resources, std::filesystem::path libraries,
                                             std::filesystem::path compatibility)
    : NativeOndiSynthesizer(std::move(resources), std::move(libraries), std::move(compatibility), loadRuntime) {}

NativeOndiSynthesizer::NativeOndiSynthesizer(std::filesystem::path resources, std::filesystem::path libraries,
                                             std::filesystem::path compatibility, RunnerLoader loadRunner)
    : resources_(std::move(resources)),
      libraries_(std::move(libraries)),
      compatibility_(std::move(compatibility)),
      loadRunner_(std::move(loadRunner)) {}

NativeOndiSynthesizer::~NativeOndiSynthesizer() = default;

bool NativeOndiSynthesizer::loaded() const {
  std::lock_guard lock(mutex_);
  return loaded_ && loaded_->handle;
}

void NativeOndiSynthesizer::releaseIdleResources() {
  std::lock_guard lock(mutex_);
  loaded_.reset();
}

std::unique_ptr<VoiceModelRunner> NativeOndiSynthesizer::loadRuntime(const std::filesystem::path& libraries,
                                                                     const std::filesystem::path&,
                                                                     const std::string&) {
  void* runtime = dlopen((libraries / runtimeLibraryName).c_str(), RTLD_NOW | RTLD_LOCAL);
  // Even a runtime that opens cannot be driven: this build carries no
  // binding to its C interface, so the system voice speaks.
  if (runtime) dlclose(runtime);
  fail("voice_runtime_load_failed");
}

void NativeOndiSynthesizer::load() {
  // The voice: the first entry of the catalog, its model and configuration.
  const std::optional<std::string> catalogText = readWhole(resources_ / "voices" / "voices.json");
  const std::optional<JSONValue> catalog = catalogText ? tryParseJSON(*catalogText) : std::nullopt;
  const JSONValue* voices = catalog ? catalog->find("voices") : nullptr;
  if (!voices || !voices->array() || voices->array()->empty()) fail("voice_model_missing");
  const JSONValue& entry = voices->array()->front();
  const std::string model = entry.text("model", "");
  const std::string configName = entry.text("config", "");
  if (model.empty() || configName.empty()) fail("voice_model_missing");
  const std::filesystem::path modelFile = resources_ / model;
  std::error_code error;
  if (!std::filesystem::is_regular_file(modelFile, error)) fail("voice_model_missing");
  const std::optional<std::string> config = readWhole(resources_ / configName);
  if (!config) fail("voice_model_missing");

  auto loaded = std::make_unique<Loaded>();
  loaded->language = g2pLanguage(entry.text("language", "zh"));
  // By path from the voice library folder only, never by search.
  loaded->library = dlopen((libraries_ / g2pLibraryName).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!loaded->library) fail("voice_g2p_load_failed");
  auto create = reinterpret_cast<CreateFunction>(dlsym(loaded->library, "kw_g2p_create"));
  loaded->encode = reinterpret_cast<EncodeFunction>(dlsym(loaded->library, "kw_g2p_encode"));
  loaded->freeString = reinterpret_cast<FreeFunction>(dlsym(loaded->library, "kw_g2p_free_string"));
  loaded->destroy = reinterpret_cast<DestroyFunction>(dlsym(loaded->library, "kw_g2p_destroy"));
  if (!create || !loaded->encode || !loaded->freeString || !loaded->destroy) fail("voice_g2p_symbol_missing");
  loaded->handle = create(config->c_str(), (libraries_ / pinyinSingleName).c_str(),
                          (libraries_ / pinyinPhrasesName).c_str());
  if (!loaded->handle) fail("voice_g2p_create_failed");

  loaded->runner = loadRunner_(libraries_, modelFile, *config);
  if (!loaded->runner) fail("voice_runtime_load_failed");
  loaded_ = std::move(loaded);
}

std::filesystem::path NativeOndiSynthesizer::synthesize(const std::string& text,
                                                        const std::filesystem::path& directory) {
  std::lock_guard lock(mutex_);
  // A failed load leaves nothing behind; the next synthesis tries afresh.
  if (!loaded_) load();
  Loaded& loaded = *loaded_;

  char* encoded = loaded.encode(loaded.handle, text.c_str(), loaded.language.c_str());
  if (!encoded) fail("voice_g2p_encode_failed");
  // Released at once, through the library that allocated it.
  std::string phonemes(encoded);
  loaded.freeString(encoded);

  const platform::PcmAudio audio = loaded.runner->run(phonemes);
  if (audio.samples.empty()) fail("voice_synthesis_failed");
  const std::filesystem::path file = directory / uniqueName();
  try {
    NativeSoundFile::writeWav(file, audio);
  } catch (const std::exception&) {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    fail("voice_output_unwritable");
  }
  return file;
}

}  // namespace kw
