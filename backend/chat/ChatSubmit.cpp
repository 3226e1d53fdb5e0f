#include "backend/chat/ChatSubmit.h"

#include <array>

#include "backend/chat/ChatWire.h"
#include "support/json/JSONRecordError.h"
#include "support/json/JSONRecordReader.h"

namespace kw {

namespace {

constexpr std::array<std::string_view, 13> kMoves = {
    "answer", "tease",         "rebut",       "call_out", "play_dumb",     "turn_tables", "admit_care",
    "thank",  "show_weakness", "catch_aside", "ask_fact", "redirect_self", "wrap_up"};

[[noreturn]] void unknownWord(const std::string& path, std::string_view word, const char* what) {
  throw JSONRecordError(JSONRecordError::Kind::dataCorrupted, path,
                        "\"" + std::string(word) + "\" is not " + what + (path.empty() ? "" : " at " + path));
}

}  // namespace

std::string_view ChatSubmit::rawValue(InputSource) { return "voice"; }

std::string_view ChatSubmit::rawValue(Suggestion::Move move) { return kMoves[static_cast<std::size_t>(move)]; }

std::optional<ChatSubmit::InputSource> ChatSubmit::inputSource(std::string_view rawValue) {
  if (rawValue == "voice") return InputSource::voice;
  return std::nullopt;
}

std::optional<ChatSubmit::Suggestion::Move> ChatSubmit::move(std::string_view rawValue) {
  for (std::size_t i = 0; i < kMoves.size(); ++i) {
    if (kMoves[i] == rawValue) return static_cast<Suggestion::Move>(i);
  }
  return std::nullopt;
}

ChatSubmit::InputSource ChatSubmit::readInputSource(const JSONValue& value, const std::string& path) {
  std::string word = readJSONString(value, path);
  std::optional<InputSource> source = inputSource(word);
  if (!source) unknownWord(path, word, "an input source");
  return *source;
}

JSONValue ChatSubmit::Suggestion::json() const {
  return JSONValue(JSONValue::Object{{"move", JSONValue(std::string(rawValue(move)))}});
}

ChatSubmit::Suggestion ChatSubmit::Suggestion::read(const JSONValue& value, const std::string& path) {
  ChatWire::keys(value, {"move"}, {}, path);
  const std::string movePath = path.empty() ? "move" : path + ".move";
  std::string word = readJSONString(*value.find("move"), movePath);
  std::optional<Move> found = ChatSubmit::move(word);
  if (!found) unknownWord(movePath, word, "a reply move");
  return Suggestion{*found};
}

}  // namespace kw
