#include "app/shell/NativePerformanceFixture.h"

#include <system_error>

#include "support/base/NativeError.h"
#include "support/files/AtomicWrite.h"
#include "support/files/CanonicalPath.h"

namespace kw {

std::filesystem::path NativePerformanceFixture::accept(const std::filesystem::path& profile,
                                                       const std::filesystem::path& report,
                                                       const std::filesystem::path& temporary) {
  const std::filesystem::path profileFolder = lexicalPath(profile);
  const std::filesystem::path fixture = profileFolder.parent_path();
  const std::filesystem::path reportFile = lexicalPath(report);
  std::error_code error;
  // realpath: the temporary folder and the fixture must both exist.
  const std::filesystem::path realTemporary = std::filesystem::canonical(temporary, error);
  const bool temporaryFound = !error;
  const std::filesystem::path realFixture = std::filesystem::canonical(fixture, error);
  const bool fixtureFound = !error;
  const bool sound = fixture.filename().string().starts_with(folderPrefix) && profileFolder.filename() == "profile" &&
                     temporaryFound && fixture.parent_path() == realTemporary && reportFile.parent_path() == fixture &&
                     fixtureFound && realFixture == fixture;
  if (!sound) throw NativeError("Unowned normal performance fixture");
  atomicWrite(reportFile, acceptedReport);
  return reportFile;
}

}  // namespace kw
