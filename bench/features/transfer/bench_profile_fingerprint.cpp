// The fingerprint of a legacy profile package, the import id the backend
// knows the upload by: SHA-256 of a 1 GiB package file read in 1 MiB pieces,
// in bytes per second on one thread, and the peak resident memory of one
// fingerprint run alone in a fresh process (it must not grow with the file).
//
//   bench_profile_fingerprint                  the benchmark
//   bench_profile_fingerprint --hash FILE      one fingerprint, then its peak
//                                              resident memory as
//                                              "peak_rss_kb=N"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "features/transfer/NativeJournaledProfileImporter.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t packageBytes = std::size_t{1} << 30;

long peakKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// A package-sized file of stored (incompressible) bytes, made once.
const fs::path& package() {
  static const fs::path path = [] {
    const fs::path made = fs::temp_directory_path() / ("kw-fingerprint-" + std::to_string(::getpid()) + ".zip");
    std::ofstream out(made, std::ios::binary | std::ios::trunc);
    std::mt19937_64 random(7);
    std::vector<std::uint64_t> block(1 << 17);
    for (std::size_t written = 0; written < packageBytes; written += block.size() * sizeof(std::uint64_t)) {
      for (auto& word : block) word = random();
      out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
    }
    return made;
  }();
  return path;
}

long peakOfOneFingerprint(const fs::path& file) {
  char self[4096];
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return -1;
  self[length] = '\0';
  const std::string command = std::string(self) + " --hash '" + file.string() + "'";
  FILE* child = ::popen(command.c_str(), "r");
  if (!child) return -1;
  long peak = -1;
  if (::fscanf(child, "peak_rss_kb=%ld", &peak) != 1) peak = -1;
  ::pclose(child);
  return peak;
}

void BM_PackageFingerprint(benchmark::State& state) {
  const fs::path& file = package();
  for (auto _ : state) {
    benchmark::DoNotOptimize(kw::NativeJournaledProfileImporter::fingerprint(file));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(packageBytes));
  state.counters["peak_rss_kb"] = static_cast<double>(peakOfOneFingerprint(file));
}
BENCHMARK(BM_PackageFingerprint)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--hash") == 0) {
    const std::string digest = kw::NativeJournaledProfileImporter::fingerprint(argv[2]);
    std::printf("peak_rss_kb=%ld\n", digest.size() == 64 ? peakKilobytes() : -1L);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  fs::remove(package(), ignored);
  return 0;
}
