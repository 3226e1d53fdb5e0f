#include "selfcheck/NativeDirectorySmoke.h"

#include <memory>
#include <system_error>
#include <utility>

#include "features/transfer/NativeProfilePath.h"
#include "selfcheck/NativeSmokeReport.h"
#include "services/profile/NativeDirectoryAccess.h"
#include "support/base/NativeError.h"
#include "support/base/UUID.h"
#include "support/files/AtomicWrite.h"
#include "support/files/CheckedFile.h"
#include "support/json/JSON.h"

namespace kw {

namespace {

constexpr const char* kGate = "kelwick-directory-access-restart-acceptance";
constexpr std::size_t kMaxRequestBytes = 64 * 1024;

std::string folderName(const std::filesystem::path& path) {
  const std::filesystem::path plain = path.has_filename() ? path : path.parent_path();
  return plain.filename().string();
}

// Strictly inside the profile folder, both sides made canonical: the
// profile folder itself is not inside itself.
bool owned(const std::filesystem::path& profile, const std::filesystem::path& url) {
  const auto root = NativeProfilePath::canonical(profile);
  const auto candidate = NativeProfilePath::canonical(url);
  if (!root || !candidate) return false;
  const std::string prefix = root->string() + "/";
  return candidate->string().starts_with(prefix);
}

std::string readFile(const std::filesystem::path& file, std::size_t cap) {
  std::error_code error;
  auto bytes = readCheckedFile(file, cap, error, HardLinks::accept);
  if (!bytes) throw std::system_error(error, file.string());
  return std::move(*bytes);
}

// Ends a lease's access when it leaves scope, whatever the way out.
struct LeaseEnd {
  std::shared_ptr<NativeDirectoryLease> lease;
  ~LeaseEnd() {
    try {
      if (lease) lease->end();
    } catch (...) {
    }
  }
};

std::string markerIn(const NativeDirectoryLease& lease) { return readFile(lease.url() / "marker.txt", 4096); }

}  // namespace

Task<void> NativeDirectorySmoke::run(NativeDirectorySmokeHost& host, std::filesystem::path request,
                                     std::filesystem::path evidence) {
  const std::filesystem::path profile = host.profileRoot();
  const auto identifier = host.bundleIdentifier();
  if (!identifier || *identifier != smoke::candidateIdentifier ||
      !folderName(profile).starts_with(smoke::appSmokeProfilePrefix) ||
      !owned(profile, evidence) || !owned(profile, request)) {
    throw NativeError("Directory smoke requires an owned candidate profile");
  }

  const JSONValue fixture = parseJSON(readFile(request, kMaxRequestBytes));
  const JSONValue* path = fixture["fixturePath"];
  const JSONValue* marker = fixture["marker"];
  const JSONValue* phase = fixture["phase"];
  if (path == nullptr || path->string() == nullptr || marker == nullptr || marker->string() == nullptr ||
      !isUUIDText(*marker->string()) || folderName(*path->string()) != fixturePrefix + *marker->string() ||
      phase == nullptr || phase->string() == nullptr || (*phase->string() != "select" && *phase->string() != "restore")) {
    throw NativeError("Invalid directory smoke fixture");
  }
  const std::string fixturePath = *path->string();
  const std::string expected = *marker->string();
  const bool select = *phase->string() == "select";

  JSONValue::Object report{{"actualBundleIdentifier", JSONValue(*identifier)},
                           {"phase", JSONValue(*phase->string())},
                           {"profileRoot", JSONValue(profile.string())}};
  NativeDirectoryAccess& access = host.directoryAccess();
  const std::string workspacePrefix = "workspace:";

  if (select) {
    auto choosing = host.chooseFolder(chooserMessage, fixturePath);
    const std::optional<std::filesystem::path> chosen = co_await choosing;
    if (!chosen) throw NativeError("Directory smoke picker cancelled");
    access.rememberSelection(*chosen, selectionPurpose, false);
    LeaseEnd held{access.acquire(selectionPurpose, fixturePath)};
    if (markerIn(*held.lease) != expected) throw NativeError("Fixture marker mismatch");
    report["canonicalTransferGate"] = JSONValue(kGate);
    access.rememberWorkspaceSelection(*chosen, fixturePath);
    report["bookmarkPersisted"] = JSONValue(true);
  } else {
    const auto canonicalWorkspace = [&]() -> std::optional<std::string> {
      const JSONValue answer = host.canonicalizeWorkspace(fixturePath, "allow");
      const JSONValue* canonical = answer["path"];
      if (canonical == nullptr || canonical->string() == nullptr) return std::nullopt;
      return *canonical->string();
    };
    const std::optional<std::string> canonical = canonicalWorkspace();
    if (!canonical) throw NativeError("Bookmark canonicalization failed after restart");
    {
      LeaseEnd held{access.acquire(workspacePrefix + *canonical, *canonical)};
      if (markerIn(*held.lease) != expected) throw NativeError("Restart marker mismatch");
    }
    report["bookmarkRestored"] = JSONValue(true);
    report["scopedMarkerRead"] = JSONValue(true);
    access.revoke(workspacePrefix + fixturePath);
    const JSONValue again = host.canonicalizeWorkspace(fixturePath, "allow");
    if (const JSONValue* still = again["path"]; still != nullptr && !still->isNull()) {
      throw NativeError("Revoked bookmark still canonicalizes");
    }
    std::shared_ptr<NativeDirectoryLease> revoked;
    try {
      revoked = access.acquire(workspacePrefix + fixturePath, fixturePath);
    } catch (...) {
      report["revocationRejected"] = JSONValue(true);
    }
    if (revoked) {
      revoked->end();
      throw NativeError("Revoked bookmark still grants access");
    }
  }

  report["ok"] = JSONValue(true);
  std::filesystem::create_directories(evidence);
  atomicWrite(evidence / evidenceFile, writeJSON(JSONValue(std::move(report))));
}

}  // namespace kw
