// The exported-profile verifier on generated packages: it must stream, so
// its speed is per byte and the memory it holds must not grow with the
// package. Packages of 32 MiB and 256 MiB (records of 1 MiB in chunk lines,
// as the backend exports them) are written once to the temporary folder;
// "peakRSS_MiB" is the process's peak resident size after each size ran.
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <benchmark/benchmark.h>

#include "backend/package/CanonicalProfilePackage.h"
#include "tests/backend/packagewriter/CanonicalPackageWriter.h"

namespace {

namespace fs = std::filesystem;

fs::path package(std::int64_t mebibytes) {
  static std::map<std::int64_t, fs::path> made;
  auto found = made.find(mebibytes);
  if (found != made.end()) return found->second;
  fs::path path = fs::temp_directory_path() /
                  ("kw-bench-package-" + std::to_string(::getpid()) + "-" + std::to_string(mebibytes) + ".jsonl");
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  kw::testing::CanonicalPackageWriter writer("bench-dataset", [&](std::string_view line) {
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
    out.put('\n');
  });
  writer.addCoverage("coverage", kw::testing::coverageValue(std::string(64, 'a')));
  for (std::int64_t i = 0; i < mebibytes; ++i) {
    writer.addRecord("history", "record-" + std::to_string(i),
                     kw::testing::patternBytes(1 << 20, static_cast<unsigned>(i)));
  }
  writer.finish("bench-archive");
  made.emplace(mebibytes, path);
  return path;
}

void BM_VerifyPackage(benchmark::State& state) {
  fs::path path = package(state.range(0));
  const auto size = static_cast<std::int64_t>(fs::file_size(path));
  std::int64_t rows = 0;
  for (auto _ : state) {
    kw::CanonicalProfilePackage verified(path);
    rows = verified.rowCount();
    benchmark::DoNotOptimize(rows);
  }
  state.SetBytesProcessed(state.iterations() * size);
  state.counters["rows"] = static_cast<double>(rows);
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  state.counters["peakRSS_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  fs::remove(path);
}
BENCHMARK(BM_VerifyPackage)->Arg(32)->Arg(256)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
