#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "features/transfer/NativeLegacyProfilePackage.h"
#include "features/transfer/SecureBytes.h"

namespace kw::testing {

// The shape of a generated profile of the former edition, in the sizes a
// test or a benchmark wants.
struct GeneratedProfileShape {
  int sessions = 3;
  int messages = 50;          // every 97th holds a blob and is skipped
  int tasks = 10;
  int facts = 20;
  int artifacts = 4;          // files below "activity-artifacts"
  std::size_t artifactBytes = 300000;  // in all, spread over the files
};

// What a build of the generated profile must give: the manifest's counts
// and its number of records.
struct GeneratedProfileExpectation {
  std::map<std::string, NativeLegacyImportCount> counts;
  std::int64_t records = 0;
  std::uint64_t sourceBytes = 0;  // bytes of every file written
};

// Writes a complete 1.3.5-style profile into `folder` (which must not exist):
// "config.json" as a "v10" value under `key`, an "agent_soul" tree, the
// three databases (the chat database with a persistent "-wal" companion),
// and the artifact files. Gives what its package must hold.
GeneratedProfileExpectation generateLegacyProfile(const std::filesystem::path& folder,
                                                  const GeneratedProfileShape& shape, const SecureBytes& key);

}  // namespace kw::testing
