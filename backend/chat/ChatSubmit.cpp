#include "backend/chat/ChatSubmit.h"

#include <array>

#include "backend/chat/ChatWire.h"
#include "support/json/JSONRecordError.h"
#include "support/json/JSONRecordReader.h"
#include "support/text/Text.h"

namespace kw {

namespace {

constexpr std::array<std::string_view, 13> kMoves = {
    "answer", "tease",         "rebut",       "call_out", "play_dumb",     "turn_tables", "admit_care",
    "thank",  "show_weakness", "catch_aside", "ask_fact", "redirect_self", "wrap_up"};

}  // namespace

std::string_view ChatSubmit::rawValue(InputSource) { return "voice"; }

std::string_view ChatSubmit::rawValue(Suggestion::Move move) { return kMoves[static_cast<std::size_t>(move)]; }

std::optional<ChatSubmit::InputSource> ChatSubmit::inputSourceNamed(std::string_view rawValue) {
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
  return ChatWire::readWord<InputSource>(value, path, inputSourceNamed, "an input source");
}

ChatSubmit ChatSubmit::make(std::string operationId, std::string generation, std::string text,
                            std::optional<InputSource> inputSource, std::optional<Suggestion> suggestion) {
  if (!ChatWire::identity(operationId, 128) || !ChatWire::identity(generation, 128)) throw ChatWire::invalid();
  if (!ChatWire::hasText(text) || text::utf16Length(text) > maxTextUnits) throw ChatWire::invalid();
  return ChatSubmit{std::move(operationId), std::move(generation), std::move(text), inputSource, suggestion};
}

ChatSubmit ChatSubmit::read(const JSONValue& value) {
  ChatWire::keys(value, {"operationId", "generation", "text"}, {"inputSource", "suggestion"});
  std::string operationId = readJSONString(*value.find("operationId"), "operationId");
  std::string generation = readJSONString(*value.find("generation"), "generation");
  std::string text = readJSONString(*value.find("text"), "text");
  std::optional<InputSource> source;
  if (const JSONValue* member = value.find("inputSource")) source = readInputSource(*member, "inputSource");
  std::optional<Suggestion> suggestion;
  if (const JSONValue* member = value.find("suggestion")) suggestion = Suggestion::read(*member, "suggestion");
  return make(std::move(operationId), std::move(generation), std::move(text), source, suggestion);
}

JSONValue ChatSubmit::json() const {
  JSONValue::Object members{
      {"operationId", JSONValue(operationId)}, {"generation", JSONValue(generation)}, {"text", JSONValue(text)}};
  if (inputSource) members.emplace("inputSource", JSONValue(std::string(rawValue(*inputSource))));
  if (suggestion) members.emplace("suggestion", suggestion->json());
  return JSONValue(std::move(members));
}

JSONValue ChatSubmit::Suggestion::json() const {
  return JSONValue(JSONValue::Object{{"move", JSONValue(std::string(rawValue(move)))}});
}

ChatSubmit::Suggestion ChatSubmit::Suggestion::read(const JSONValue& value, const std::string& path) {
  ChatWire::keys(value, {"move"}, {}, path);
  const std::string movePath = path.empty() ? "move" : path + ".move";
  return Suggestion{ChatWire::readWord<Move>(*value.find("move"), movePath, ChatSubmit::move, "a reply move")};
}

}  // namespace kw
