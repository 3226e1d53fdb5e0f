#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/json/JSONValue.h"

namespace kw {

// What the chat log's rows decide, apart from drawing: which side a message
// sits on, which head it shows, what its menu offers, how the last row
// follows the reply being spoken, and which message a spoken text was.

struct NativeChatRowPresentation {
  // Only the role "user" sits on the trailing side; every other role,
  // none included, is laid out as the character's.
  bool userSide = false;
  // The avatar column holds a head (else it is a blank 64-wide column on
  // the character's side, and absent on the user's).
  bool showsAvatar = false;
  // The mood head's image relative to the presentation resources, for the
  // character's replies; none draws the neutral mood avatar.
  std::optional<std::string> moodHeadPath;
  // The menu's "朗读", besides "复制" and "引用".
  bool offersReadAloud = false;
  friend bool operator==(const NativeChatRowPresentation&, const NativeChatRowPresentation&) = default;
};

NativeChatRowPresentation nativeChatRowPresentation(const JSONValue& item, bool showsAvatar, bool canReadAloud);

// The reply being spoken, as the store publishes it.
struct NativeSpokenReplyState {
  std::optional<std::string> text;
  std::string main;
  std::string aside;
  friend bool operator==(const NativeSpokenReplyState&, const NativeSpokenReplyState&) = default;
};

enum class NativeSpokenRowForm {
  // The message as it is.
  whole,
  // Speaking has begun but nothing is revealed: the typing bubble.
  typing,
  // The revealed part: `main` and `aside` instead of the message's texts.
  revealing,
};

struct NativeSpokenRowDisplay {
  NativeSpokenRowForm form = NativeSpokenRowForm::whole;
  std::string main;
  std::string aside;
  friend bool operator==(const NativeSpokenRowDisplay&, const NativeSpokenRowDisplay&) = default;
};

// How the last row shows `item` while `spoken` is published: it follows the
// reveal only when the spoken text is exactly the item's message text.
NativeSpokenRowDisplay nativeSpokenRowDisplay(const JSONValue& item, const NativeSpokenReplyState& spoken);

// The index of the character's message a spoken text was, newest first:
// an exact match of the white-space-normalised texts wins over one that
// contains the spoken text. None for a text of only white space or no match.
std::optional<std::size_t> nativeChatIndexForSpokenText(std::string_view spokenText,
                                                        const std::vector<JSONValue>& items);

// The title of a quoted message: its first 24 characters (grapheme
// clusters, so an emoji or an accented letter counts as one).
std::string nativeChatQuoteTitle(std::string_view text);

// The system line's icon: "heart" for tone "character", else "checkmark".
std::string nativeBrannockSystemIcon(const JSONValue& item);

// The opacity of typing dot `index` (0 to 2) at `seconds` since 1 January
// 2001: between 0.35 and 1, each dot 0.9 rad behind the one before; 0.65
// under reduce motion.
double nativeChatTypingDotOpacity(int index, double seconds, bool reduceMotion);

}  // namespace kw
