#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "support/json/JSONValue.h"

namespace kw {

// The vocabulary a chat submission shares with the pending chat it is sent
// from: how the message was entered and the reply suggestion it came from.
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

  static std::string_view rawValue(InputSource source);
  static std::string_view rawValue(Suggestion::Move move);
  static std::optional<InputSource> inputSource(std::string_view rawValue);
  static std::optional<Suggestion::Move> move(std::string_view rawValue);

  // A JSON string naming an input source; JSONRecordError otherwise.
  static InputSource readInputSource(const JSONValue& value, const std::string& path = "");
};

}  // namespace kw
