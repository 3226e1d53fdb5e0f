#pragma once

#include <filesystem>

namespace kw {

// The folder a performance self-check measures in must be one the harness
// made for it: "brannock-normal-shell-performance-..." directly in the
// temporary folder, holding the profile folder "profile" and the report
// file side by side, with no symbolic link on the way. Anything else could
// point the report's writes at a file that is not the harness's.
struct NativePerformanceFixture {
  static constexpr const char* folderPrefix = "brannock-normal-shell-performance-";
  static constexpr const char* acceptedReport = R"({"phase":"fixture-accepted"})";

  // Checks the fixture and writes the accepted phase to the report,
  // atomically; gives the report file. Throws NativeError "Unowned normal
  // performance fixture" when the fixture is not sound (nothing is
  // written), or the write's error.
  static std::filesystem::path accept(const std::filesystem::path& profile, const std::filesystem::path& report,
                                      const std::filesystem::path& temporary);
};

}  // namespace kw
