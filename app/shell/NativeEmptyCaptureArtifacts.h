#pragma once

#include <filesystem>
#include <string>

#include "store/NativeStoreSeams.h"
#include "support/base/NativeError.h"

namespace kw {

// The kept screenshots of a build that keeps none: this program has no
// screen sampler yet, so a binding's artifact folder stays empty. The store
// opens the artifacts of every binding it connects, so without this no
// binding would connect at all.
class NativeEmptyCaptureArtifacts final : public NativeCaptureArtifacts {
 public:
  std::filesystem::path file(const std::string&) const override { throw NativeError("local_artifact_unavailable"); }
  JSONValue items(const std::string&) const override { return JSONValue(JSONValue::Array{}); }
};

}  // namespace kw
