#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kw::fake {

// A canned reply of the demo's character: the text with its aside inside
// as `<aside>…</aside>` (as timeline messages carry it), the presence
// intent its timeline message shows and the mood of its aside.
struct FakeChatReply {
  std::string rule;  // what chose it: "tiredness", "work", "greeting", "question", "long" or "rotation"
  std::string text;
  std::string presenceIntent;
  std::string asideIntent;
  bool chinese = false;  // the message had a Han character
};

// The reply to `message`, so that a reviewer's messages get varied answers.
// A message with a Han character is answered in Chinese, any other in
// English. The first rule that fits picks the reply: a word about
// tiredness, a word about work, a greeting, a question (ending in a
// question mark, or a Chinese one ending in 吗 or 呢), a long message
// (140 characters, or 60 in Chinese); otherwise the rotation's reply for
// `turn`, which callers count up so that plain messages take turns.
// English words are matched whole and in any case ("this" is no "hi").
FakeChatReply cannedChatReply(std::string_view message, std::size_t turn);

}  // namespace kw::fake
