#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/documents/DistributionRegistry.h"

namespace kw {

class NativeUserDefaults;

// Where this user's profile folders are, and the edition that decides
// between them. The process entry fills it from the environment; tests
// give their own.
struct NativeShellPlace {
  std::filesystem::path home;
  // XDG_DATA_HOME as set; used only when absolute.
  std::string xdgDataHome;
  DistributionCapabilities edition;

  // The folder profiles live under: XDG_DATA_HOME, else ~/.local/share.
  std::filesystem::path dataFolder() const;
  // The edition's own profile folder (its row's folder name under the
  // data folder; "Kelwick Client" when the row names none).
  std::filesystem::path editionFolder() const;
};

// Which folders may serve as a profile, and the profile a launch owns.
//
// The policy guards only the folder remembered across an update relaunch:
// a --profile given on the command line is the user's own choice and is
// used as given.
struct NativeShellPolicy {
  // Defaults key of the folder an update relaunch should come back to.
  static constexpr std::string_view pendingUpdateProfileKey = "KelwickNativePendingUpdateProfile";

  // The area a confined edition may keep profiles in ("Kelwick" under the
  // data folder), else the evaluation folder.
  static std::filesystem::path profileRoot(const NativeShellPlace& place);
  // A confined edition accepts only folders inside its area. Any other
  // edition refuses the folders of the former desktop program and anything
  // inside them, compared by whole path components after resolving links.
  static bool allowsProfile(const std::filesystem::path& folder, const NativeShellPlace& place);
  // Remembers `folder` for the next start; false when the policy refuses
  // it (nothing written) or the defaults could not be stored.
  static bool recordUpdateRelaunchProfile(const std::filesystem::path& folder, const NativeShellPlace& place,
                                          NativeUserDefaults& defaults);

  // The folder this launch owns: --profile as given (made absolute), else
  // the remembered folder when the policy allows it, else the edition
  // folder. Every start that finds a remembered folder removes it, also
  // when --profile wins.
  static std::filesystem::path chooseProfile(const std::vector<std::string>& arguments, const NativeShellPlace& place,
                                             NativeUserDefaults& defaults);
};

}  // namespace kw
