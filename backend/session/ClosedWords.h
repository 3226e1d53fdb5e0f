#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "support/json/JSONRecordError.h"
#include "support/json/JSONRecordReader.h"

namespace kw {

// The case of an enum whose cases are listed, in order, by `texts`.
template <class E, std::size_t N>
std::optional<E> closedWord(const std::array<std::string_view, N>& texts, std::string_view text) noexcept {
  for (std::size_t i = 0; i < N; ++i) {
    if (texts[i] == text) return static_cast<E>(i);
  }
  return std::nullopt;
}

// A required member holding one of `texts`. A word outside the set is the
// JSON reader's own failure, as a value of the wrong kind is.
template <class E, std::size_t N>
E readClosedWord(const JSONRecordReader& reader, std::string_view key, const std::array<std::string_view, N>& texts) {
  std::string text = reader.string(key);
  std::optional<E> value = closedWord<E>(texts, text);
  if (!value) {
    throw JSONRecordError(JSONRecordError::Kind::dataCorrupted, reader.pathOf(key),
                          reader.pathOf(key) + ": \"" + text + "\" is not one of its values");
  }
  return *value;
}

}  // namespace kw
