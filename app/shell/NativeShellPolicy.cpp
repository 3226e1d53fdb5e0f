#include "app/shell/NativeShellPolicy.h"

#include <array>
#include <optional>
#include <string_view>

#include "app/shell/ShellArguments.h"
#include "features/transfer/NativeProfilePath.h"
#include "services/NativeUserDefaults.h"
#include "support/files/CanonicalPath.h"

namespace kw {

namespace {

// `path` equals `folder` or lies inside it, by whole components.
bool within(const std::filesystem::path& path, const std::filesystem::path& folder) {
  const std::string text = path.string();
  const std::string base = folder.string();
  if (text == base) return true;
  if (base == "/") return text.starts_with("/");
  return text.size() > base.size() && text.starts_with(base) && text[base.size()] == '/';
}

}  // namespace

std::filesystem::path NativeShellPlace::dataFolder() const {
  if (!xdgDataHome.empty() && xdgDataHome.front() == '/') return xdgDataHome;
  return home / ".local" / "share";
}

std::filesystem::path NativeShellPlace::editionFolder() const {
  if (auto folder = officialProfileFolder(edition.officialProfileDirectory, home.string(), xdgDataHome)) {
    return *folder;
  }
  return dataFolder() / "Kelwick Client";
}

std::filesystem::path NativeShellPolicy::profileRoot(const NativeShellPlace& place) {
  if (place.edition.sandboxed) return place.dataFolder() / "Kelwick";
  return place.dataFolder() / "Kelwick Native Evaluation";
}

bool NativeShellPolicy::allowsProfile(const std::filesystem::path& folder, const NativeShellPlace& place) {
  // Only absolute folders are ever remembered; anything else is not ours.
  if (!folder.is_absolute()) return false;
  // Links are followed also where nothing exists yet, so that a dangling
  // link cannot point a profile into a folder that is kept apart; a chain of
  // links that loops is no profile at all.
  const std::optional<std::filesystem::path> profile = NativeProfilePath::canonical(folder);
  if (!profile) return false;
  const auto canonical = [](const std::filesystem::path& path) {
    return NativeProfilePath::canonical(path).value_or(std::filesystem::path());
  };
  if (place.edition.sandboxed) return within(*profile, canonical(profileRoot(place)));
  static constexpr std::array<std::string_view, 2> names{"pet-brannock", "Kelwick"};
  static constexpr std::array<std::string_view, 3> suffixes{"", ".history-v1", ".history-archive-v1"};
  for (const auto name : names) {
    for (const auto suffix : suffixes) {
      const auto former = canonical(place.dataFolder() / (std::string(name) + std::string(suffix)));
      if (!former.empty() && within(*profile, former)) return false;
    }
  }
  return true;
}

bool NativeShellPolicy::recordUpdateRelaunchProfile(const std::filesystem::path& folder, const NativeShellPlace& place,
                                                    NativeUserDefaults& defaults) {
  if (!allowsProfile(folder, place)) return false;
  defaults.set(pendingUpdateProfileKey, lexicalPath(folder).string());
  return defaults.synchronize();
}

std::filesystem::path NativeShellPolicy::chooseProfile(const std::vector<std::string>& arguments,
                                                       const NativeShellPlace& place, NativeUserDefaults& defaults) {
  const auto given = argument("--profile", arguments);
  const auto pending = defaults.string(pendingUpdateProfileKey);
  // Consumed by every start, so that one update relaunch cannot steer
  // later ones.
  if (defaults.value(pendingUpdateProfileKey)) {
    defaults.remove(pendingUpdateProfileKey);
    defaults.synchronize();
  }
  if (given && !given->empty()) return lexicalPath(*given);
  if (pending && allowsProfile(*pending, place)) return *pending;
  return place.editionFolder();
}

}  // namespace kw
