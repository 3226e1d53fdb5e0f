#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/json/JSONValue.h"

namespace kw {

// One status answer of a profile export, kept whole once it passed every
// check. A "failed" export is a valid answer: its "error" says why.
class BackendProfileExport {
 public:
  // Checks `answer` for the export `exportId`. Throws BackendFailure
  // "invalid_domain_response" for a wrong member set (of the answer or of a
  // ready export's manifest) and "invalid_profile_export" for any other
  // broken rule, outcome known; callers that sent a write replace both.
  BackendProfileExport(JSONValue answer, std::string_view exportId);

  const JSONValue& value() const noexcept { return value_; }
  const std::string& status() const noexcept;
  // JSON null unless the export is ready.
  const JSONValue& manifest() const noexcept;
  // Empty unless the export is ready.
  std::string sourceFingerprint() const;
  // 0 unless the export is ready.
  std::int64_t rowCount() const noexcept;

  // 1 to 128 ASCII letters, digits, "-" and "_".
  static bool isExportId(std::string_view exportId) noexcept;

 private:
  JSONValue value_;
};

// One page of an export's rows: the package lines from the asked index on.
struct BackendProfileExportRows {
  std::vector<JSONValue> rows;
  std::optional<std::int64_t> nextIndex;  // none on the last page
};

}  // namespace kw
