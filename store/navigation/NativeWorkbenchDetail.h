#pragma once

#include <string>

#include "support/json/JSONValue.h"

namespace kw {

// One page of the workbench's detail stack: a matter as the backend sent
// it, or the record page of an activity batch card. Two details are equal
// when they are the same kind of page with equal content (matters compare
// as JSON).
struct NativeWorkbenchDetail {
  enum class Kind { matter, record };

  Kind kind = Kind::record;
  JSONValue matter;    // a matter page's matter; null otherwise
  std::string cardID;  // a record page's card; empty otherwise

  static NativeWorkbenchDetail makeMatter(JSONValue matter);
  static NativeWorkbenchDetail makeRecord(std::string cardID);

  friend bool operator==(const NativeWorkbenchDetail&, const NativeWorkbenchDetail&) = default;
};

}  // namespace kw
