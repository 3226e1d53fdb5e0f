#pragma once

#include <string_view>

#include "support/json/JSONValue.h"
#include "tools/rig3/Rig3Model.h"

// Reads a model description written as JSON (the generator's input):
//
//   { "canvas": {"pixelsPerUnit", "originX", "originY", "width", "height", "verticalAxisUp"},
//     "parameters": [{"id", "minimum", "maximum", "default", "repeat", "decimals", "blendShape"}],
//     "parts": [{"id", "parent", "visible", "enabled", "axes", "keyforms": [{"drawOrder"}]}],
//     "deformers": [{"id", "type": "warp" | "rotation", "parentPart", "parentDeformer", "visible",
//                    "enabled", "axes", "rows", "columns", "quad", "baseAngle", "keyforms": [...]}],
//     "artMeshes": [{"id", "parentPart", "parentDeformer", "texture", "constantFlags", "visible",
//                    "enabled", "uvs", "indices", "masks", "axes", "keyforms": [...]}],
//     "glues": [{"id", "firstMesh", "secondMesh", "pairs": [[v1, v2, w1, w2]], "axes", "keyforms"}],
//     "groups": [{"minimum", "maximum", "objects": [{"type": "artMesh" | "part", "index", "subGroup"}]}],
//     "blendShapes": [{"family": "part" | "warp" | "rotation" | "artMesh" | "glue", "target",
//                      "parameter", "keys", "baseKey", "keyforms", "constraints":
//                      [{"parameter", "keys", "weights"}]}] }
//
// Axes are [{"parameter": index, "keys": [...]}]. Keyforms carry the fields
// of their family: "opacity", "drawOrder", "points" (warp), "positions" (art
// mesh), "angle", "originX", "originY", "scale", "reflectX", "reflectY"
// (rotation), "intensity" (glue), and "multiply" / "screen" as [r, g, b].
// Required: at least one art mesh, an "id" for every parameter, part,
// deformer, art mesh and glue, and an art mesh's "uvs" and "indices". Other
// missing fields take the defaults of Rig3Model.h. A top-level member not
// named above is refused (a misspelt list would otherwise vanish).
namespace kw::rig3 {

// Throws std::invalid_argument on a description that is not usable; the
// message names where ("artMeshes[2]: missing \"uvs\"").
Model modelFromDescription(const kw::JSONValue& description);

}  // namespace kw::rig3
