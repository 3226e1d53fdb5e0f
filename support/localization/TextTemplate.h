#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/text/Regex.h"

namespace kw {

// A catalog key holding "%@", as a pattern that recognises the texts made
// from it: everything in the key but its placeholders is literal (a "." or
// "(" in a key means itself), and each "%@" stands for one or more
// characters other than line breaks.
class TextTemplate {
 public:
  // No value when the key holds no "%@" or its pattern does not compile.
  static std::optional<TextTemplate> make(std::string key);

  const std::string& source() const noexcept { return source_; }
  // How much of the key is literal text; of two templates that match one
  // text, the one with more literal text is the more specific.
  std::size_t literalLength() const noexcept { return literalLength_; }

  // The parts that fill the placeholders when the whole of `text` was made
  // from this key, in order, leaving out parts that are empty; no value when
  // it was not.
  std::optional<std::vector<std::string>> parts(std::string_view text) const;

 private:
  TextTemplate(std::string source, std::vector<std::string> pieces, text::Regex pattern);

  std::string source_;
  // The literal pieces between placeholders. A text can only match when it
  // starts with the first piece and contains all the others, which rules out
  // nearly every template without running its pattern.
  std::vector<std::string> pieces_;
  std::size_t literalLength_ = 0;
  text::Regex pattern_;
};

}  // namespace kw
