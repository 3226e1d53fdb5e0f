#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "support/base/Base64.h"
#include "support/json/JSON.h"

namespace kw::testing {

// The JSON of a compiled-in document, for tests that change one detail of
// the real document and decode it again.
inline JSONValue embeddedDocument(std::string_view base64Text) { return parseJSON(*decodeBase64Strict(base64Text)); }

inline std::string asDocumentText(const JSONValue& document) { return encodeBase64(writeJSON(document)); }

inline std::string jsonAsDocumentText(std::string_view json) { return encodeBase64(json); }

// The compiled-in document with `change` applied to its root object.
inline std::string changedDocument(std::string_view base64Text, const std::function<void(JSONValue::Object&)>& change) {
  JSONValue document = embeddedDocument(base64Text);
  change(*document.mutableObject());
  return asDocumentText(document);
}

}  // namespace kw::testing
