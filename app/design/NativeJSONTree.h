#pragma once

#include <string>
#include <vector>

namespace kw {

class JSONValue;

// One row of the generic JSON viewer, for one level of a value. The viewer
// builds the next level only when a group is opened, so a deep document
// costs nothing until the user walks into it.
struct NativeJSONTreeRow {
  enum class Kind {
    // A member whose value has nothing inside: the key beside the value's
    // display text.
    leaf,
    // A collapsed group (a member or an array element) over `child`.
    group,
    // The whole value is a scalar, null or an empty container: its display
    // text alone.
    line,
  };
  Kind kind = Kind::line;
  // The row's identity among its siblings: the key, or the position.
  std::string id;
  // The key, or an array element's title; empty for a line.
  std::string title;
  // The display text of a leaf or a line; empty for a group.
  std::string text;
  // What a group opens to; points into the value given. Null otherwise.
  const JSONValue* child = nullptr;
};

// The rows of one level of `value`: an object's members ordered by key in
// code-point order after canonical normalisation ("B" before "a"), an
// array's elements in order, each a group titled by its first non-empty
// text among "title", "summary", "id" and "name", else by its position from
// 1; anything else one line. Texts come from JSONValue::readable(), so the
// words for true and false follow the interface language at the call.
std::vector<NativeJSONTreeRow> nativeJSONTreeRows(const JSONValue& value);

}  // namespace kw
