// Building a legacy profile package from a generated profile: 200 MB of
// artifact files and a chat database of 10,000 or 100,000 messages. Reports
// the source bytes per second on the one thread the build runs on, and the
// peak resident memory of a build run alone in a fresh process (the
// kernel's high-water mark), which should not grow with the number of rows.
//
//   bench_legacy_package --build SOURCE OUTPUT   one build, then its peak
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "features/transfer/NativeLegacyProfilePackage.h"
#include "tests/features/transfer/LegacyProfileFixture.h"
#include "tests/features/transfer/LegacyProfileGenerator.h"

namespace {

namespace fs = std::filesystem;

struct Generated {
  std::unique_ptr<kw::testing::TempFolder> folder;
  kw::testing::GeneratedProfileExpectation expected;
};

const Generated& profileWith(int messages) {
  static std::map<int, Generated> made;
  auto it = made.find(messages);
  if (it != made.end()) return it->second;
  Generated generated;
  generated.folder = std::make_unique<kw::testing::TempFolder>();
  kw::testing::GeneratedProfileShape shape;
  shape.sessions = 200;
  shape.messages = messages;
  shape.tasks = 1000;
  shape.facts = 2000;
  shape.artifacts = 50;
  shape.artifactBytes = 200u * 1000 * 1000;
  generated.expected =
      kw::testing::generateLegacyProfile(generated.folder->path() / "profile", shape, kw::testing::testKey('b'));
  return made.emplace(messages, std::move(generated)).first->second;
}

// The process's peak resident set in kilobytes since the last reset.
long peakKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// Builds the package in a new process of this program and gives its peak
// resident memory in kilobytes.
long peakOfOneBuild(const fs::path& source, const fs::path& output) {
  char self[4096];
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return -1;
  self[length] = '\0';
  const std::string command =
      std::string(self) + " --build '" + source.string() + "' '" + output.string() + "'";
  FILE* child = ::popen(command.c_str(), "r");
  if (!child) return -1;
  long peak = -1;
  if (::fscanf(child, "peak_rss_kb=%ld", &peak) != 1) peak = -1;
  ::pclose(child);
  fs::remove(output);
  return peak;
}

void BM_BuildLegacyPackage(benchmark::State& state) {
  const Generated& profile = profileWith(static_cast<int>(state.range(0)));
  const fs::path source = profile.folder->path() / "profile";
  const fs::path output = profile.folder->path() / "package.zip";
  for (auto _ : state) {
    fs::remove(output);
    std::vector<kw::SecureBytes> keys;
    keys.push_back(kw::testing::testKey('b'));
    const auto package = kw::NativeLegacyProfilePackage::build(source, output, keys);
    benchmark::DoNotOptimize(package.importId);
  }
  fs::remove(output);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * profile.expected.sourceBytes));
  state.counters["source_MB"] = static_cast<double>(profile.expected.sourceBytes) / 1e6;
  state.counters["records"] = static_cast<double>(profile.expected.records);
  state.counters["peak_rss_MB"] = static_cast<double>(peakOfOneBuild(source, output)) / 1024;
}
BENCHMARK(BM_BuildLegacyPackage)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--build") == 0) {
    std::vector<kw::SecureBytes> keys;
    keys.push_back(kw::testing::testKey('b'));
    kw::NativeLegacyProfilePackage::build(argv[2], argv[3], keys);
    std::printf("peak_rss_kb=%ld\n", peakKilobytes());
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
