#include "tools/uigallery/ChatScenes.h"

#include <QCoreApplication>
#include <QQuickItem>
#include <chrono>
#include <map>
#include <utility>

#include "support/async/ManualExecutor.h"

namespace kw {
namespace {

using namespace std::chrono_literals;
using Store = testing::FakeChatPageStore;

// 2026-03-02 10:00 UTC.
constexpr double now = 1772445600000.0;
constexpr double minute = 60000.0;

// A text in the scene's language.
struct Texts {
  const char* zh;
  const char* en;
  const char* ja;
  std::string in(const std::string& language) const {
    return language == "en-US" ? en : language == "ja-JP" ? ja : zh;
  }
};

JSONValue message(const std::string& id, const std::string& role, const std::string& text, double at,
                  const std::string& intent = "") {
  JSONValue::Object fields{{"id", JSONValue(id)}, {"role", JSONValue(role)}, {"text", JSONValue(text)}};
  if (!intent.empty()) fields.emplace("presenceIntent", JSONValue(intent));
  return JSONValue::object({{"kind", JSONValue("message")},
                            {"createdAt", JSONValue(at)},
                            {"message", JSONValue(std::move(fields))}});
}

JSONValue systemLine(const std::string& id, const std::string& tone, const std::string& text, double at) {
  return JSONValue::object({{"kind", JSONValue("system")},
                            {"id", JSONValue(id)},
                            {"tone", JSONValue(tone)},
                            {"text", JSONValue(text)},
                            {"createdAt", JSONValue(at)}});
}

JSONValue correction(const std::string& id, const std::string& summary, double at) {
  return JSONValue::object(
      {{"kind", JSONValue("tool-event")},
       {"createdAt", JSONValue(at)},
       {"toolEvent", JSONValue::object({{"id", JSONValue(id)},
                                        {"status", JSONValue("finished")},
                                        {"effect", JSONValue("activity-corrected")},
                                        {"correction", JSONValue::object({{"summary", JSONValue(summary)},
                                                                          {"undoToken", JSONValue("undo_1")},
                                                                          {"state", JSONValue("applied")}})}})}});
}

const Texts lastLine{"行吧，我先帮你记着。<aside>才不是因为担心你。</aside>", "Fine, I'll keep it in mind for you.<aside>Not that I was worried.</aside>",
                     "まあいいや、覚えておいてあげる。<aside>別に心配してたわけじゃないし。</aside>"};

// Yesterday evening and this morning: avatar runs, a system line, a
// correction, a link and an aside.
JSONValue::Array conversation(const std::string& l) {
  const double yesterday = now - 13 * 60 * minute;  // 21:00 the day before
  return {
      message("u1", "user",
              Texts{"明天下午的会挪到三点了吗？", "Did tomorrow's meeting move to three?", "明日の会議、三時に変わった？"}.in(l),
              yesterday),
      message("a1", "assistant",
              Texts{"挪了。资料在 https://example.com/notes 里。<aside>其实我早就整理好了。</aside>",
                    "It did. The notes are at https://example.com/notes.<aside>I sorted them ages ago.</aside>",
                    "変わったよ。資料は https://example.com/notes にある。<aside>とっくにまとめてあるけど。</aside>"}
                  .in(l),
              yesterday + minute, "proud"),
      message("a2", "assistant",
              Texts{"还有，别忘了带充电器。", "And don't forget the charger.", "あと、充電器を忘れないでね。"}.in(l),
              yesterday + 1.5 * minute, "proud"),
      systemLine("s1", "character",
                 Texts{"Brannock 记住了：你喜欢靠窗的座位。", "Brannock will remember: you like the window seat.",
                       "Brannock は覚えた：窓際の席が好き。"}
                     .in(l),
                 yesterday + 2 * minute),
      correction("c1",
                 Texts{"把「打包」从 14:00–15:00 移到了 15:00–16:00", "Moved \"Packing\" from 14:00–15:00 to 15:00–16:00",
                       "「荷造り」を 14:00–15:00 から 15:00–16:00 に移動"}
                     .in(l),
                 yesterday + 30 * minute),
      message("u2", "user", Texts{"早上好！", "Morning!", "おはよう！"}.in(l), now - 60 * minute),
      message("a3", "assistant",
              Texts{"早。箱子还是到处都是。", "Morning. Boxes everywhere, still.", "おはよう。相変わらず箱だらけ。"}.in(l),
              now - 59 * minute, "playful"),
      message("u3", "user",
              Texts{"搬家公司说十一点到，帮我记一下。", "The movers say eleven. Keep it in mind?",
                    "引っ越し屋さんは十一時だって。覚えておいて。"}
                  .in(l),
              now - 20 * minute),
      message("a4", "assistant", lastLine.in(l), now - 19 * minute, "tsundere"),
  };
}

Store::Answer answer(JSONValue::Array items, std::chrono::milliseconds delay = 0ms) {
  Store::Answer a;
  a.result = JSONValue::object({{"items", JSONValue(std::move(items))}, {"nextCursor", JSONValue()}});
  a.delay = delay;
  return a;
}

Store::Answer failure(const std::string& code) {
  Store::Answer a;
  a.failure = code;
  a.delay = 0ms;
  return a;
}

// The reading of a visible chat page with the demo character at `bond`.
void character(Store& store, const std::string& l, double bond = 63.8) {
  store.reading.isConnected = true;
  store.reading.brannockVisible = true;
  store.reading.snapshot = JSONValue::object(
      {{"character",
        JSONValue::object(
            {{"bondStage", JSONValue("tsundere")},
             {"state",
              JSONValue::object(
                  {{"currentMood", JSONValue("playful")},
                   {"bond", JSONValue(bond)},
                   {"relationshipStyle", JSONValue("cool-tsun")},
                   {"weather",
                    JSONValue::object({{"today", JSONValue::object({{"line", JSONValue(Texts{"到处都是箱子。", "Boxes everywhere.",
                                                                                             "どこもかしこも箱だらけ。"}
                                                                                           .in(l))}})}})}})}})}});
}

QQuickItem* logOf(QQuickItem& page) { return page.property("log").value<QQuickItem*>(); }

void settle(ManualExecutor& executor) {
  for (int i = 0; i < 4; ++i) {
    executor.runUntilIdle();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
}

ChatGalleryScene bondScene(const char* name, double bond) {
  return {name, 640, 110,
          [bond](Store& s, const std::string& l) {
            character(s, l, bond);
            s.answers.push_back(answer({}));
          },
          {}};
}

}  // namespace

double chatGalleryNow() { return now; }

const std::vector<ChatGalleryScene>& chatGalleryScenes() {
  static std::vector<ChatGalleryScene> scenes = {
      {"chat-conversation", 480, 900,
       [](Store& s, const std::string& l) {
         character(s, l);
         s.answers.push_back(answer(conversation(l)));
       },
       {}},
      {"chat-loading", 480, 420,
       [](Store& s, const std::string& l) {
         character(s, l);
         // The read does not answer while the picture is taken.
         s.answers.push_back(answer({}, 1h));
       },
       {}},
      {"chat-empty", 480, 420,
       [](Store& s, const std::string& l) {
         character(s, l);
         s.answers.push_back(answer({}));
       },
       {}},
      {"chat-preparing", 480, 420,
       [](Store& s, const std::string& l) {
         character(s, l);
         s.answers.push_back(failure("history_projection_preparing"));
       },
       {}},
      {"chat-failed", 480, 620,
       [](Store& s, const std::string& l) {
         character(s, l);
         s.answers.push_back(answer(conversation(l)));
         s.answers.push_back(failure("network_unreachable"));
       },
       [](QQuickItem&, Store&, ManualExecutor& executor) {
         settle(executor);
         // The 10 s reload fails; the loaded rows stay.
         executor.advance(10s);
         settle(executor);
       }},
      {"chat-new-messages", 480, 560,
       [](Store& s, const std::string& l) {
         character(s, l);
         s.answers.push_back(answer(conversation(l)));
       },
       [](QQuickItem& page, Store& store, ManualExecutor& executor) {
         settle(executor);
         logOf(page)->setProperty("contentY", 0);
         settle(executor);
         store.change([](NativeChatPageReading& r) { r.lastReply = "…"; });
         settle(executor);
       }},
      {"chat-typing", 480, 620,
       [](Store& s, const std::string& l) {
         character(s, l);
         s.reading.isBusy = true;
         s.answers.push_back(answer(conversation(l)));
       },
       {}},
      {"chat-spoken", 480, 620,
       [](Store& s, const std::string& l) {
         character(s, l);
         // Half of the last reply is revealed, its aside not yet.
         const std::string text = lastLine.in(l);
         s.reading.spokenReplyText = text;
         s.reading.spokenReplyMain =
             Texts{"行吧，我先", "Fine, I'll keep", "まあいいや、覚え"}.in(l);
         s.answers.push_back(answer(conversation(l)));
       },
       {}},
      {"chat-header-wide", 640, 110,
       [](Store& s, const std::string& l) {
         character(s, l);
         s.answers.push_back(answer({}));
       },
       {}},
      {"chat-header-compact", 400, 110,
       [](Store& s, const std::string& l) {
         character(s, l);
         s.answers.push_back(answer({}));
       },
       {}},
      bondScene("chat-bond-0", 0),
      bondScene("chat-bond-19.9", 19.9),
      bondScene("chat-bond-63.8", 63.8),
      bondScene("chat-bond-100", 100),
  };
  static const bool withSheets = [] {
    for (ChatGalleryScene& scene : chatSheetGalleryScenes()) scenes.push_back(std::move(scene));
    return true;
  }();
  (void)withSheets;
  return scenes;
}

}  // namespace kw
