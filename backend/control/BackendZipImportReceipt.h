#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "support/json/JSONValue.h"

namespace kw {

// The backend's receipt for one profile ZIP import, named by its import id
// (the SHA-256 of the ZIP in lower-case hexadecimal).
struct BackendZipImportReceipt {
  enum class State { uploaded, failed, succeeded, cancelled };

  // What happened to the records of one kind. Read plainly: members beyond
  // these four are ignored and no range is checked.
  struct Counts {
    std::int64_t read = 0;
    std::int64_t imported = 0;
    std::int64_t skipped = 0;
    std::map<std::string, std::int64_t> reasons;
    friend bool operator==(const Counts&, const Counts&) = default;
  };

  std::string importId;
  State state = State::uploaded;
  std::optional<std::int64_t> recordCount;
  std::optional<std::string> generation;
  std::optional<std::map<std::string, Counts>> counts;
  friend bool operator==(const BackendZipImportReceipt&, const BackendZipImportReceipt&) = default;

  // A wrong member set throws "invalid_chat_wire"; a member of the wrong JSON
  // kind the JSON reader's JSONRecordError; a broken field rule, or a
  // succeeded receipt without its record count and generation,
  // "invalid_import_receipt". All outcome known.
  static BackendZipImportReceipt read(const JSONValue& value);
};

}  // namespace kw
