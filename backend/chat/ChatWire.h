#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "backend/failure/BackendFailure.h"
#include "support/json/JSONRecordReader.h"
#include "support/json/JSONValue.h"

namespace kw {

// The shared rules of every record read from the backend. A breach of a
// wire rule is always the same failure, "invalid_chat_wire", which names
// neither the record nor the member; a failure of JSON reading itself (a
// value of the wrong kind, a null where a value is needed, a word outside a
// closed set) is a JSONRecordError instead, so callers can tell them apart.
class ChatWire {
 public:
  ChatWire() = delete;

  // The exact member-set check: every required name is present (a member
  // holding null counts) and every present name is required or optional;
  // each name stands once in the two lists together.
  // A value that is not an object throws JSONRecordError; a breach throws
  // the failure below. `path` names the value in a JSONRecordError.
  static void keys(const JSONValue& value, std::initializer_list<std::string_view> required,
                   std::initializer_list<std::string_view> optional = {}, const std::string& path = "");
  // The member-set test alone, for callers that report a breach their own
  // way. Each name stands once in the two lists together.
  static bool hasKeys(const JSONValue::Object& members, std::initializer_list<std::string_view> required,
                      std::initializer_list<std::string_view> optional) noexcept;

  // Not empty, at most `limit` UTF-16 units, and every byte an ASCII letter,
  // digit, "-" or "_".
  static bool identity(std::string_view text, std::size_t limit) noexcept;

  // The 25 characters chat text is trimmed with: exactly what ECMAScript's
  // String trim removes (U+0085 and U+200B are not among them, U+FEFF is).
  static bool isWhitespace(char32_t c) noexcept;
  static std::string_view trimmed(std::string_view text);
  // The text rule: something besides that white space.
  static bool hasText(std::string_view text);

  // "invalid_chat_wire": no status, outcome known, nothing else.
  static BackendFailure invalid();

  // A word of a closed vocabulary: JSONRecordError for a value that is no
  // string or a word that `named` does not know (`what` names the set).
  template <class T>
  static T readWord(const JSONValue& value, const std::string& path, std::optional<T> (*named)(std::string_view),
                    const char* what) {
    std::string word = readJSONString(value, path);
    if (std::optional<T> found = named(word)) return *found;
    unknownWord(path, word, what);
  }
  [[noreturn]] static void unknownWord(const std::string& path, std::string_view word, const char* what);

  // The path of a member in JSONRecordError messages.
  static std::string memberPath(const std::string& path, std::string_view key);
};

}  // namespace kw
