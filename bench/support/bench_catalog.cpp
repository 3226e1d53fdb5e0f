// The UI text catalog: decoding it (the first text lookup of a process pays
// for it) and looking texts up. Decoding is measured on the compiled-in
// catalog and on a synthetic one of 3,500 entries, the size the catalog
// grows to, both through the one-pass reader the program uses and through
// the general JSON tree for comparison.
#include <string>

#include <benchmark/benchmark.h>

#include "support/base/Base64.h"
#include "support/documents/ClientData.h"
#include "support/documents/ClientDataTexts.h"
#include "support/json/JSON.h"
#include "support/localization/Localization.h"

namespace {

// Rows shaped like the real ones: zh-CN keys, about one in twelve with
// placeholders, texts of a few to a few dozen characters.
const std::string& syntheticCatalogText() {
  static const std::string text = [] {
    std::string json = R"({"schemaVersion":1,"locales":["zh-CN","en-US","ja-JP"],"entries":{)";
    for (int i = 0; i < 3500; ++i) {
      std::string n = std::to_string(i);
      std::string key =
          i % 12 == 0 ? "第 %@ 条记录已整理好，共 %@ 件（" + n + "）" : "设置里的第" + n + "项说明文字，稍长一些";
      std::string en = i % 12 == 0 ? "Record %@ is tidied up, %@ in all (" + n + ")"
                                   : "Explanation of settings item " + n + ", a little longer";
      std::string ja =
          i % 12 == 0 ? "記録 %@ を整理しました。全 %@ 件（" + n + "）" : "設定の項目" + n + "の説明文、少し長め";
      if (i) json += ',';
      json += "\"" + key + "\":{\"zh-CN\":\"" + key + "\",\"en-US\":\"" + en + "\",\"ja-JP\":\"" + ja + "\"}";
    }
    json += "}}";
    return kw::encodeBase64(json);
  }();
  return text;
}

// The alternative: the general reader's tree, then the lookup table.
kw::CatalogEntries decodeThroughTree(std::string_view base64) {
  kw::JSONValue document = kw::parseJSON(*kw::decodeBase64Strict(base64));
  kw::CatalogEntries entries;
  entries.reserve(4096);
  for (const auto& [key, row] : document["entries"]->dictionary()) {
    kw::CatalogRow r;
    for (const auto& [language, text] : row.dictionary()) {
      if (auto l = kw::catalogLanguage(language)) r.set(*l, text.text());
    }
    entries.emplace(key, std::move(r));
  }
  return entries;
}

void BM_CatalogDecodeOnePass_Current(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(kw::ClientData::decodeCatalog(kw::client_data_text::catalog));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kw::client_data_text::catalog.size()));
}
BENCHMARK(BM_CatalogDecodeOnePass_Current);

void BM_CatalogDecodeThroughTree_Current(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(decodeThroughTree(kw::client_data_text::catalog));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kw::client_data_text::catalog.size()));
}
BENCHMARK(BM_CatalogDecodeThroughTree_Current);

void BM_CatalogDecodeOnePass_3500(benchmark::State& state) {
  const std::string& text = syntheticCatalogText();
  for (auto _ : state) benchmark::DoNotOptimize(kw::ClientData::decodeCatalog(text));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_CatalogDecodeOnePass_3500)->Unit(benchmark::kMillisecond);

void BM_CatalogDecodeThroughTree_3500(benchmark::State& state) {
  const std::string& text = syntheticCatalogText();
  for (auto _ : state) benchmark::DoNotOptimize(decodeThroughTree(text));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_CatalogDecodeThroughTree_3500)->Unit(benchmark::kMillisecond);

void BM_LocalizationHit(benchmark::State& state) {
  kw::NativeLocalization::setLanguage("en-US");
  for (auto _ : state) benchmark::DoNotOptimize(kw::L("请稍候"));
}
BENCHMARK(BM_LocalizationHit);

void BM_LocalizationHitWithArguments(benchmark::State& state) {
  kw::NativeLocalization::setLanguage("en-US");
  for (auto _ : state) benchmark::DoNotOptimize(kw::L("版本 %@（%@）", {"1.4.2", "812"}));
}
BENCHMARK(BM_LocalizationHitWithArguments);

// A composed text seen before: answered by the fallback cache.
void BM_LocalizationMissCached(benchmark::State& state) {
  kw::NativeLocalization::setLanguage("en-US");
  benchmark::DoNotOptimize(kw::L("3 小时 20 分钟"));
  for (auto _ : state) benchmark::DoNotOptimize(kw::L("3 小时 20 分钟"));
}
BENCHMARK(BM_LocalizationMissCached);

// A new composed text each time: a walk over the templates and a match.
void BM_LocalizationMissTemplateMatch(benchmark::State& state) {
  kw::NativeLocalization::setLanguage("en-US");
  long n = 0;
  for (auto _ : state) benchmark::DoNotOptimize(kw::L(std::to_string(++n) + " 小时 20 分钟"));
}
BENCHMARK(BM_LocalizationMissTemplateMatch);

// A new text that no template matches: the whole walk, then cached.
void BM_LocalizationMissNoTemplate(benchmark::State& state) {
  kw::NativeLocalization::setLanguage("en-US");
  long n = 0;
  for (auto _ : state) benchmark::DoNotOptimize(kw::L("窗口标题 " + std::to_string(++n) + " 号"));
}
BENCHMARK(BM_LocalizationMissNoTemplate);

}  // namespace
