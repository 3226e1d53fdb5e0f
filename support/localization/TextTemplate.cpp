#include "support/localization/TextTemplate.h"

namespace kw {

namespace {

constexpr std::string_view kPlaceholder = "%@";

std::vector<std::string> splitAtPlaceholders(std::string_view key) {
  std::vector<std::string> pieces;
  std::size_t at = 0;
  while (true) {
    std::size_t next = key.find(kPlaceholder, at);
    pieces.emplace_back(key.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at));
    if (next == std::string_view::npos) return pieces;
    at = next + kPlaceholder.size();
  }
}

// Every character with a meaning in an ICU pattern is escaped; each "%@"
// becomes a lazy group of one or more characters other than line breaks.
std::string patternOf(const std::vector<std::string>& pieces) {
  static constexpr std::string_view kSpecial = "\\^$.|?*+()[]{}";
  std::string pattern = "^";
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) pattern += "(.+?)";
    for (char c : pieces[i]) {
      if (kSpecial.find(c) != std::string_view::npos) pattern += '\\';
      pattern += c;
    }
  }
  pattern += '$';
  return pattern;
}

}  // namespace

std::optional<TextTemplate> TextTemplate::make(std::string key) {
  if (key.find(kPlaceholder) == std::string::npos) return std::nullopt;
  std::vector<std::string> pieces = splitAtPlaceholders(key);
  std::optional<text::Regex> pattern = text::Regex::tryCompile(patternOf(pieces));
  if (!pattern) return std::nullopt;
  return TextTemplate(std::move(key), std::move(pieces), std::move(*pattern));
}

TextTemplate::TextTemplate(std::string source, std::vector<std::string> pieces, text::Regex pattern)
    : source_(std::move(source)), pieces_(std::move(pieces)), pattern_(std::move(pattern)) {
  for (const std::string& piece : pieces_) literalLength_ += piece.size();
}

std::optional<std::vector<std::string>> TextTemplate::parts(std::string_view text) const {
  const std::string& first = pieces_.front();
  if (text.size() < literalLength_ || text.substr(0, first.size()) != first) return std::nullopt;
  for (std::size_t i = 1; i < pieces_.size(); ++i) {
    if (text.find(pieces_[i], first.size()) == std::string_view::npos) return std::nullopt;
  }
  auto captures = pattern_.captures(text);
  if (!captures) return std::nullopt;
  std::vector<std::string> found;
  for (std::size_t group = 1; group < captures->size(); ++group) {
    if ((*captures)[group] && !(*captures)[group]->empty()) found.push_back(std::move(*(*captures)[group]));
  }
  return found;
}

}  // namespace kw
