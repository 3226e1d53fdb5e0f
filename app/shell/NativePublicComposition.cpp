#include "app/shell/NativePublicComposition.h"

#include <system_error>

#include "support/base/NativeError.h"
#include "support/files/CheckedFile.h"
#include "support/json/JSON.h"

namespace kw {

void NativePublicComposition::checkPresentation(const NativePresentationResources& resources) {
  const auto file = resources.presentationRoot / "presentation.json";
  std::error_code error;
  const auto bytes = readCheckedFile(file, 1 << 20, error, HardLinks::accept);
  if (!bytes) throw std::system_error(error, file.string());
  const JSONValue document = parseJSON(*bytes);
  const auto* object = document.object();
  bool matches = object != nullptr;
  if (matches) {
    for (const auto& [key, value] : *object) matches = matches && value.isString();
  }
  const auto equals = [&](std::string_view key, std::string_view expected) {
    const JSONValue* value = document.find(key);
    return value != nullptr && value->string() != nullptr && *value->string() == expected;
  };
  if (!matches || !equals("id", resources.id) || !equals("version", resources.version) ||
      !equals("renderer", "native")) {
    throw NativeError("presentation_identity_mismatch");
  }
}

NativeShellInputs NativePublicComposition::publicDefault(
    const std::optional<std::filesystem::path>& profileRoot, const std::filesystem::path& home,
    const std::filesystem::path& presentationRoot,
    std::function<std::shared_ptr<NativePetRendering>(const NativeRect&)> makeDemo) {
  NativeShellInputs inputs;
  const NativePresentationResources resources{"kelwick-native-demo", "1", presentationRoot};
  inputs.app.connection.profileRoot = profileRoot.value_or(home / ".local" / "share" / "Kelwick Public");
  inputs.app.connection.keychainService = "org.kelwick.public.backend";
  inputs.app.helpers.presentationRoot = presentationRoot;
  inputs.app.helpers.resources = resources;
  inputs.renderer = [makeDemo = std::move(makeDemo)](const NativeRect& frame,
                                                     const NativePresentationResources& presented) {
    checkPresentation(presented);
    return makeDemo(frame);
  };
  return inputs;
}

}  // namespace kw
