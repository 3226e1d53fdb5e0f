#pragma once

#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "support/base/LocalFileError.h"
#include "support/json/JSON.h"
#include "support/json/JSONRecordError.h"

namespace kw {

// A byte offset of a text as a person finds it there: "line L, column C",
// both counted from 1, the column in characters of UTF-8.
std::string jsonTextPosition(std::string_view text, std::size_t offset);

// Where the text of a JSON file stopped being what its reader expects, in
// words for the person who has to fix the file: "line 3, column 5" for
// text that is not JSON (columns count characters), or what is wrong with
// which member ("\"scale\" has the wrong type") for JSON of the wrong
// shape. None for any other error.
std::optional<std::string> describeJSONFault(std::string_view text, const std::exception& error);

// Runs `decode(text)` for the local file that the messages call `file`;
// text that is not JSON, or not the record `decode` reads, throws
// LocalFileError::damaged with `code` and the place it broke. Every other
// error passes unchanged.
template <class Decode>
decltype(auto) decodeLocalFile(std::string_view text, const std::string& file, const std::string& code,
                               Decode&& decode) {
  try {
    return std::forward<Decode>(decode)(text);
  } catch (const JSONError& error) {
    throw LocalFileError::damaged(code, file, *describeJSONFault(text, error));
  } catch (const JSONRecordError& error) {
    throw LocalFileError::damaged(code, file, *describeJSONFault(text, error));
  }
}

}  // namespace kw
