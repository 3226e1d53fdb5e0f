#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "support/json/JSONValue.h"

namespace kw {

// The body that submits a chat message as a job, and the vocabulary it
// shares with the pending chat it is sent from: how the message was entered
// and the reply suggestion it came from.
struct ChatSubmit {
  // The user spoke the message; a typed message carries no input source.
  enum class InputSource { voice };

  // The reply suggestion a message was picked from, by its move.
  struct Suggestion {
    enum class Move {
      answer,
      tease,
      rebut,
      call_out,
      play_dumb,
      turn_tables,
      admit_care,
      thank,
      show_weakness,
      catch_aside,
      ask_fact,
      redirect_self,
      wrap_up,
    };
    Move move = Move::answer;

    friend bool operator==(const Suggestion&, const Suggestion&) = default;

    // {"move": ...}; reading checks the member set ("invalid_chat_wire")
    // and reads the move (JSONRecordError for an unknown word).
    JSONValue json() const;
    static Suggestion read(const JSONValue& value, const std::string& path = "");
  };

  std::string operationId;
  std::string generation;
  std::string text;  // kept as entered, untrimmed
  std::optional<InputSource> inputSource;
  std::optional<Suggestion> suggestion;

  friend bool operator==(const ChatSubmit&, const ChatSubmit&) = default;

  // Checks the operation id and the generation (identities of at most 128),
  // then the text (something besides chat white space, at most 12,000
  // UTF-16 units as given); "invalid_chat_wire" for the first breach.
  static ChatSubmit make(std::string operationId, std::string generation, std::string text,
                         std::optional<InputSource> inputSource = std::nullopt,
                         std::optional<Suggestion> suggestion = std::nullopt);
  // The exact member set, then the constructor's checks. A null optional
  // member is a reading failure (JSONRecordError), not an absent one.
  static ChatSubmit read(const JSONValue& value);
  // "inputSource" and "suggestion" only when present; no checks.
  JSONValue json() const;

  static constexpr std::size_t maxTextUnits = 12000;

  static std::string_view rawValue(InputSource source);
  static std::string_view rawValue(Suggestion::Move move);
  static std::optional<InputSource> inputSourceNamed(std::string_view rawValue);
  static std::optional<Suggestion::Move> move(std::string_view rawValue);

  // A JSON string naming an input source; JSONRecordError otherwise.
  static InputSource readInputSource(const JSONValue& value, const std::string& path = "");
};

}  // namespace kw
