#include "support/localization/Localization.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <mutex>

#include "support/documents/ClientData.h"
#include "support/json/JSONValue.h"
#include "support/localization/BoundedTextCache.h"
#include "support/localization/TextTemplate.h"

namespace kw {
namespace {

constexpr std::string_view kPlaceholder = "%@";
constexpr std::size_t kCacheCountLimit = 1024;
constexpr std::size_t kCacheCostLimit = 524288;

// A catalog key holding "%@" with its row.
struct Template {
  TextTemplate text;
  const CatalogRow* row = nullptr;
};

struct State {
  CatalogEntries catalog;
  std::vector<Template> templates;
  BoundedTextCache fallbackCache{kCacheCountLimit, kCacheCostLimit};
};

void buildTemplates(State& state) {
  for (const auto& [key, row] : state.catalog) {
    // A key whose pattern does not compile simply gets no template.
    if (std::optional<TextTemplate> made = TextTemplate::make(key)) state.templates.push_back({std::move(*made), &row});
  }
  // The catalog's own order is a hash order; this one is fixed and lets the
  // more specific of two matching templates ("最后一次 %@ 天前" over
  // "%@ 天前") win.
  std::sort(state.templates.begin(), state.templates.end(), [](const Template& a, const Template& b) {
    if (a.text.literalLength() != b.text.literalLength()) return a.text.literalLength() > b.text.literalLength();
    return a.text.source() < b.text.source();
  });
}

State& state() {
  static State* const built = [] {
    auto* s = new State;  // lives for the whole process, like the documents
    // The decoded rows move in: this table is the only one that holds them.
    s->catalog = std::move(ClientData::loadCatalog().entries);
    buildTemplates(*s);
    return s;
  }();
  return *built;
}

// The current language: an index into the supported list, or -1 with the
// unsupported identifier that was set kept beside it under the lock (it is
// resolved against the system's preferences at every lookup).
std::atomic<int> gLanguageIndex{0};
std::mutex gCustomLanguageMutex;
std::string gCustomLanguage;

std::mutex gPreferredSourceMutex;
NativeLocalization::PreferredLanguagesSource gPreferredSource;

int supportedIndex(std::string_view identifier) {
  for (int i = 0; i < 3; ++i) {
    if (NativeLocalization::supportedLanguages[i] == identifier) return i;
  }
  return -1;
}

CatalogLanguage resolvedLanguage(std::string_view requested) {
  int index = supportedIndex(requested);
  if (index < 0) {
    index = supportedIndex(NativeLocalization::resolve(requested, NativeLocalization::systemPreferredLanguages()));
  }
  return static_cast<CatalogLanguage>(index);
}

std::string cacheKey(CatalogLanguage language, std::string_view key) {
  std::string out(catalogLanguageIdentifier(language));
  out += '\0';
  out += key;
  return out;
}

std::string translateComposed(State& s, CatalogLanguage language, std::string_view key) {
  for (const Template& t : s.templates) {
    std::optional<std::vector<std::string>> parts = t.text.parts(key);
    if (!parts) continue;
    std::vector<std::string_view> arguments(parts->begin(), parts->end());
    const std::string* text = t.row->text(language);
    return substituteArguments(text ? *text : t.text.source(), arguments);
  }
  return std::string(key);
}

std::string normalizedLocale(std::string_view locale) {
  std::size_t cut = locale.find_first_of(".@");
  std::string out(locale.substr(0, cut));
  std::replace(out.begin(), out.end(), '_', '-');
  // The C locale is untranslated English.
  if (out == "C" || out == "POSIX") out = "en";
  return out;
}

std::string localizedBooleanWord(bool value) { return L(value ? "是" : "否"); }

}  // namespace

std::string NativeLocalization::language() {
  int index = gLanguageIndex.load(std::memory_order_acquire);
  if (index >= 0) return std::string(supportedLanguages[index]);
  std::lock_guard lock(gCustomLanguageMutex);
  return gCustomLanguage;
}

void NativeLocalization::setLanguage(std::string_view identifier) {
  // JSON values show yes and no in the interface language from now on.
  JSONValue::setBooleanWords(&localizedBooleanWord);
  int index = supportedIndex(identifier);
  if (index < 0) {
    std::lock_guard lock(gCustomLanguageMutex);
    gCustomLanguage = std::string(identifier);
  }
  gLanguageIndex.store(index, std::memory_order_release);
}

std::string NativeLocalization::resolve(std::string_view requested, const std::vector<std::string>& preferred) {
  if (supportedIndex(requested) >= 0) return std::string(requested);
  std::string first = preferred.empty() ? std::string("en") : preferred.front();
  std::transform(first.begin(), first.end(), first.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (first.rfind("zh", 0) == 0) return "zh-CN";
  if (first.rfind("ja", 0) == 0) return "ja-JP";
  return "en-US";
}

std::string NativeLocalization::text(std::string_view key, std::string_view language,
                                     std::span<const std::string_view> arguments) {
  CatalogLanguage resolved = resolvedLanguage(language);
  State& s = state();
  if (auto found = s.catalog.find(key); found != s.catalog.end()) {
    const std::string* text = found->second.text(resolved);
    return substituteArguments(text ? *text : std::string(key), arguments);
  }
  if (!arguments.empty()) return substituteArguments(std::string(key), arguments);

  std::string cacheKeyText = cacheKey(resolved, key);
  if (std::optional<std::string> cached = s.fallbackCache.find(cacheKeyText)) return std::move(*cached);
  std::string result = translateComposed(s, resolved, key);
  // Misses are cached too: a text that matches nothing costs a walk once.
  s.fallbackCache.insert(std::move(cacheKeyText), result, key.size() + result.size());
  return result;
}

const CatalogEntries& NativeLocalization::catalog() { return state().catalog; }

std::vector<std::string> NativeLocalization::preferredLanguagesFromEnvironment(const char* language, const char* lcAll,
                                                                               const char* lcMessages,
                                                                               const char* lang) {
  std::vector<std::string> out;
  auto add = [&out](std::string_view locale) {
    std::string id = normalizedLocale(locale);
    if (!id.empty() && std::find(out.begin(), out.end(), id) == out.end()) out.push_back(std::move(id));
  };
  if (language != nullptr) {
    std::string_view list(language);
    std::size_t at = 0;
    while (at <= list.size()) {
      std::size_t colon = list.find(':', at);
      if (colon == std::string_view::npos) colon = list.size();
      add(list.substr(at, colon - at));
      at = colon + 1;
    }
  }
  // The messages locale in effect: the first of these that is set.
  for (const char* locale : {lcAll, lcMessages, lang}) {
    if (locale != nullptr && *locale != '\0') {
      add(locale);
      break;
    }
  }
  return out;
}

std::vector<std::string> NativeLocalization::systemPreferredLanguages() {
  PreferredLanguagesSource source;
  {
    std::lock_guard lock(gPreferredSourceMutex);
    source = gPreferredSource;
  }
  if (source) return source();
  return preferredLanguagesFromEnvironment(std::getenv("LANGUAGE"), std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"),
                                           std::getenv("LANG"));
}

void NativeLocalization::setPreferredLanguagesSource(PreferredLanguagesSource source) {
  std::lock_guard lock(gPreferredSourceMutex);
  gPreferredSource = std::move(source);
}

std::optional<std::string> NativeLocalization::cachedFallback(std::string_view resolvedLanguage, std::string_view key) {
  std::optional<CatalogLanguage> language = catalogLanguage(resolvedLanguage);
  if (!language) return std::nullopt;
  return state().fallbackCache.find(cacheKey(*language, key));
}

std::string substituteArguments(std::string text, std::span<const std::string_view> arguments) {
  for (std::string_view argument : arguments) {
    std::size_t at = text.find(kPlaceholder);
    if (at == std::string::npos) break;
    text.replace(at, kPlaceholder.size(), argument);
  }
  return text;
}

std::string L(std::string_view key, std::initializer_list<std::string_view> arguments) {
  int index = gLanguageIndex.load(std::memory_order_acquire);
  std::span<const std::string_view> args(arguments.begin(), arguments.size());
  if (index >= 0) return NativeLocalization::text(key, NativeLocalization::supportedLanguages[index], args);
  return NativeLocalization::text(key, NativeLocalization::language(), args);
}

}  // namespace kw
