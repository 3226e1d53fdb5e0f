#include "tests/fakebackend/FakeChatReplies.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <set>
#include <vector>

namespace kw::fake {

namespace {

struct Canned {
  const char* english;
  const char* chinese;
  const char* presenceIntent;
  const char* asideIntent;
};

constexpr Canned kTiredness{
    "Then stop for a bit. Tea, feet up, no screens for ten minutes. <aside>I'll keep watch.</aside>",
    "那就先停一停吧。泡杯茶，把脚翘起来，十分钟别看屏幕。<aside>我帮你看着。</aside>", "tired", "warm"};
constexpr Canned kWork{
    "Work again? Tell me the worst part first, we'll get to the rest. <aside>I'm taking notes.</aside>",
    "又是工作的事？先说最烦的那件，其他的慢慢来。<aside>我在记呢。</aside>", "thoughtful", "observing"};
constexpr Canned kGreeting{
    "Hey, you're here! I was just rearranging my shelf. <aside>Badly.</aside>",
    "你来啦！我刚在整理书架。<aside>越理越乱。</aside>", "excited", "playful"};
constexpr Canned kQuestion{
    "Good question. Let me think about it properly. <aside>Hmm. Hmm hmm.</aside>",
    "好问题，让我认真想一想。<aside>嗯……嗯嗯。</aside>", "curious", "thoughtful"};
constexpr Canned kLong{
    "That's a lot to carry. I read every word, and I'm still here. <aside>Take your time.</aside>",
    "一下子说了这么多，我都认真看完了，我一直在。<aside>慢慢来。</aside>", "affectionate", "warm"};
constexpr std::array<Canned, 3> kRotation{{
    {"Mm-hm. And then what happened? <aside>Leaning in.</aside>", "嗯嗯，然后呢？<aside>凑近了一点。</aside>",
     "content", "curious"},
    {"I like it when you tell me things. <aside>Don't tell anyone I said that.</aside>",
     "我喜欢听你讲这些。<aside>别告诉别人我这么说。</aside>", "warm", "clingy"},
    {"Noted. Filed under: things that matter. <aside>It's a big file.</aside>",
     "记下了，归到\"重要的事\"里。<aside>这个文件夹很厚。</aside>", "playful", "proud"},
}};

constexpr std::size_t kLongEnglish = 140;
constexpr std::size_t kLongChinese = 60;

// The message's code points; a byte that starts no valid sequence counts
// as one, so any bytes decode.
std::vector<char32_t> codePoints(std::string_view text) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    bool valid = length > 0 && i + length <= text.size();
    for (std::size_t k = 1; valid && k < length; ++k) valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    if (!valid) {
      out.push_back(lead);
      ++i;
      continue;
    }
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out.push_back(c);
    i += length;
  }
  return out;
}

bool isHan(char32_t c) {
  return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0x20000 && c <= 0x2FA1F);
}

bool isBlank(char32_t c) { return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0x3000 || c == 0xA0; }

// The message's English words, lower case: runs of ASCII letters and
// apostrophes.
std::set<std::string> wordsOf(std::string_view text) {
  std::set<std::string> words;
  std::string word;
  for (char c : text) {
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '\'') {
      word.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    } else if (!word.empty()) {
      words.insert(word);
      word.clear();
    }
  }
  if (!word.empty()) words.insert(word);
  return words;
}

bool anyWord(const std::set<std::string>& words, std::initializer_list<const char*> wanted) {
  return std::any_of(wanted.begin(), wanted.end(), [&](const char* w) { return words.contains(w); });
}

bool anyPart(std::string_view text, std::initializer_list<const char*> wanted) {
  return std::any_of(wanted.begin(), wanted.end(), [&](const char* w) { return text.find(w) != std::string_view::npos; });
}

FakeChatReply reply(const char* rule, const Canned& canned, bool chinese) {
  return {rule, chinese ? canned.chinese : canned.english, canned.presenceIntent, canned.asideIntent, chinese};
}

}  // namespace

FakeChatReply cannedChatReply(std::string_view message, std::size_t turn) {
  std::vector<char32_t> points = codePoints(message);
  while (!points.empty() && isBlank(points.back())) points.pop_back();
  auto first = std::find_if_not(points.begin(), points.end(), isBlank);
  points.erase(points.begin(), first);
  const bool chinese = std::any_of(points.begin(), points.end(), isHan);
  const std::set<std::string> words = wordsOf(message);

  if (anyWord(words, {"tired", "exhausted", "sleepy", "drained", "worn", "knackered", "tiring"}) ||
      anyPart(message, {"累", "困", "疲", "乏"})) {
    return reply("tiredness", kTiredness, chinese);
  }
  if (anyWord(words, {"work", "working", "job", "boss", "meeting", "meetings", "deadline", "office", "project",
                      "overtime", "colleague", "colleagues", "shift"}) ||
      anyPart(message, {"工作", "上班", "下班", "加班", "老板", "开会", "会议", "项目", "同事"})) {
    return reply("work", kWork, chinese);
  }
  if (anyWord(words, {"hi", "hello", "hey", "hiya", "howdy", "morning", "evening", "yo"}) ||
      anyPart(message, {"你好", "您好", "嗨", "哈喽", "早上好", "早安", "晚上好", "在吗"})) {
    return reply("greeting", kGreeting, chinese);
  }
  const char32_t last = points.empty() ? 0 : points.back();
  if (last == U'?' || last == U'？' || (chinese && (last == U'吗' || last == U'呢'))) {
    return reply("question", kQuestion, chinese);
  }
  if (points.size() >= (chinese ? kLongChinese : kLongEnglish)) return reply("long", kLong, chinese);
  return reply("rotation", kRotation[turn % kRotation.size()], chinese);
}

}  // namespace kw::fake
