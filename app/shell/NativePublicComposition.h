#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "app/shell/NativeOfficialComposition.h"

namespace kw {

// The inputs of an edition without the maker's account: a demonstration
// presentation, its own keychain service, no helper programs, no hosted
// endpoint. Its renderer factory checks "presentation.json" and then makes
// the demonstration renderer (`makeDemo`, the platform's). Never fails.
struct NativePublicComposition {
  static NativeShellInputs publicDefault(
      const std::optional<std::filesystem::path>& profileRoot, const std::filesystem::path& home,
      const std::filesystem::path& presentationRoot,
      std::function<std::shared_ptr<NativePetRendering>(const NativeRect& frame)> makeDemo);

  // Throws the read or parse error of "presentation.json", or NativeError
  // "presentation_identity_mismatch" unless it is an object of texts whose
  // "id" and "version" are the resources' and whose "renderer" is "native".
  static void checkPresentation(const NativePresentationResources& resources);
};

}  // namespace kw
