// The chat page's two sheets in the gallery: the history search with hits,
// without, loading over old hits and failed; the relationship sheet loaded,
// empty, loading, failed, with an older page, and its persona in each
// quadrant and clamped at the grid's edge.
#include <QCoreApplication>
#include <QQuickItem>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

#include "support/async/ManualExecutor.h"
#include "support/localization/Localization.h"
#include "tools/uigallery/ChatScenes.h"

namespace kw {
namespace {

using namespace std::chrono_literals;
using Store = testing::FakeChatPageStore;

constexpr double day = 86400000.0;

struct Texts {
  const char* zh;
  const char* en;
  const char* ja;
  std::string in(const std::string& language) const {
    return language == "en-US" ? en : language == "ja-JP" ? ja : zh;
  }
};

void settle(ManualExecutor& executor) {
  for (int i = 0; i < 4; ++i) {
    executor.runUntilIdle();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
}

// A visible chat page and a character at `x`, `y` of the style grid.
void character(Store& store, double x = -18, double y = 22, double bond = 63.8) {
  store.reading.isConnected = true;
  store.reading.brannockVisible = true;
  store.reading.snapshot = JSONValue::object(
      {{"character", JSONValue::object({{"bondStage", JSONValue("tsundere")},
                                        {"state", JSONValue::object({{"bond", JSONValue(bond)},
                                                                     {"relationshipStyleX", JSONValue(x)},
                                                                     {"relationshipStyleY", JSONValue(y)}})}})}});
  // The chat log behind the sheet reads nothing worth showing.
  Store::Answer empty;
  empty.delay = 0ms;
  store.answers.push_back(empty);
}

// --- Search ---

const Texts keyword{"箱子", "boxes", "箱"};

JSONValue hit(const std::string& id, const std::string& role, const std::string& text, double at) {
  return JSONValue::object({{"kind", JSONValue("message")},
                            {"createdAt", JSONValue(at)},
                            {"message", JSONValue::object({{"id", JSONValue(id)},
                                                           {"role", JSONValue(role)},
                                                           {"text", JSONValue(text)}})}});
}

JSONValue::Array hits(const std::string& l) {
  const double now = chatGalleryNow();
  const std::string longBefore =
      Texts{"搬家这件事真是从上个月就开始折腾了，先是找房子，又是约搬家公司，每天下班回来都累得不想动，可是一推开门看到满地的",
            "Moving has been dragging on since last month: first the flat hunt, then booking the movers, and every evening I "
            "come home too tired to move, and the first thing I see when I open the door is the ",
            "引っ越しは先月からずっとバタバタしていて、部屋探しに業者の予約、毎日帰ってくるともう動けないくらい疲れているのに、ドアを開けるとまず目に入るのが床いっぱいの"}
          .in(l);
  const std::string longAfter =
      Texts{"，就觉得今天又什么都没做完。你说我是不是应该先把书和厨房的东西收好，剩下的衣服周末再说？还有那盏旧台灯，我到底要不要带走呢，它陪了我好多年了。",
            " pile, and I feel like nothing got done today either. Should I pack the books and the kitchen first and leave the "
            "clothes for the weekend? And the old desk lamp: do I take it along? It has been with me for years.",
            "で、今日も何も終わっていない気がする。本と台所のものを先に片付けて、服は週末に回したほうがいいかな？それにあの古い電気スタンド、持っていくべきかな、もう何年も一緒なんだよね。"}
          .in(l);
  return {
      hit("h1", "assistant", Texts{"早。箱子还是到处都是。", "Morning. Boxes everywhere, still.", "おはよう。相変わらず箱だらけ。"}.in(l),
          now - 59 * 60000.0),
      hit("h2", "user", longBefore + keyword.in(l) + longAfter, now - 2 * day),
      hit("h3", "assistant",
          Texts{"那些箱子先别拆，等新家的柜子到了再说。", "Leave those boxes shut until the new wardrobe arrives.",
                "その箱はまだ開けないで、新居の棚が届いてからにしよう。"}
              .in(l),
          now - 2 * day + 60000.0),
  };
}

Store::Answer page(JSONValue::Array items, JSONValue cursor, std::chrono::milliseconds delay = 0ms) {
  Store::Answer a;
  a.result = JSONValue::object({{"items", JSONValue(std::move(items))}, {"nextCursor", std::move(cursor)}});
  a.delay = delay;
  return a;
}

Store::Answer failure() {
  Store::Answer a;
  a.failure = "network_unreachable";
  a.delay = 0ms;
  return a;
}

QObject* searchOf(QQuickItem& view) {
  QObject* sheet = view.property("searchSheet").value<QObject*>();
  return sheet ? sheet->property("search").value<QObject*>() : nullptr;
}

// Opens the search sheet and searches for the scene's keyword `times`
// times, the field holding `query` at the end.
void search(QQuickItem& view, ManualExecutor& executor, const std::string& query, int times) {
  QMetaObject::invokeMethod(view.property("page").value<QObject*>(), "openSearch");
  settle(executor);
  QObject* state = searchOf(view);
  if (!state) return;
  for (int i = 0; i < times; ++i) {
    state->setProperty("query", QString::fromStdString(query));
    QMetaObject::invokeMethod(state, "submit");
    settle(executor);
  }
}

std::vector<ChatGalleryScene> searchScenes() {
  return {
      {"chat-search-hits", 600, 640,
       [](Store& s, const std::string& l) {
         character(s);
         s.answers.push_back(page(hits(l), JSONValue("c1")));
       },
       {}},
      {"chat-search-none", 600, 640,
       [](Store& s, const std::string&) {
         character(s);
         s.answers.push_back(page({}, JSONValue()));
       },
       {}},
      {"chat-search-loading", 600, 640,
       [](Store& s, const std::string& l) {
         character(s);
         s.answers.push_back(page(hits(l), JSONValue("c1")));
         s.answers.push_back(page({}, JSONValue(), 1h));
       },
       {}},
      {"chat-search-failed", 600, 640,
       [](Store& s, const std::string& l) {
         character(s);
         s.answers.push_back(page(hits(l), JSONValue("c1")));
         s.answers.push_back(failure());
       },
       {}},
  };
}

// --- Relationship ---

JSONValue change(const std::string& id, double at, const std::string& mood, std::pair<double, double> bond,
                 std::pair<double, double> x = {0, 0}, std::pair<double, double> y = {0, 0}) {
  auto side = [](double b, double cx, double cy) {
    return JSONValue::object({{"bond", JSONValue(b)}, {"x", JSONValue(cx)}, {"y", JSONValue(cy)}});
  };
  return JSONValue::object({{"id", JSONValue(id)},
                            {"occurredAt", JSONValue(at)},
                            {"mood", JSONValue(mood)},
                            {"previous", side(bond.first, x.first, y.first)},
                            {"next", side(bond.second, x.second, y.second)}});
}

// 56 days up to the gallery's day: the bond rising from 31 with a dip, two
// stages crossed on the way.
JSONValue::Array curve() {
  JSONValue::Array entries;
  for (int i = 55; i >= 0; --i) {
    const int n = 55 - i;
    const double bond = 31 + n * 0.6 + 4 * std::sin(n / 4.0) - (n > 38 && n < 44 ? 6 : 0);
    const auto date = static_cast<std::int64_t>((chatGalleryNow() - i * day) / day);
    // yyyy-MM-dd of a day count since 1970.
    const std::int64_t z = date + 719468;
    const std::int64_t era = z / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t y = yoe + era * 400 + (m <= 2);
    char text[64];
    std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld", static_cast<long long>(y), static_cast<long long>(m),
                  static_cast<long long>(d));
    JSONValue::Array stages;
    if (n == 12) stages.push_back(JSONValue("familiar"));
    if (n == 47) stages.push_back(JSONValue("tsundere"));
    entries.push_back(JSONValue::object(
        {{"day", JSONValue(text)}, {"bond", JSONValue(bond)}, {"crossedStages", JSONValue(std::move(stages))}}));
  }
  return entries;
}

JSONValue::Array changes() {
  const double now = chatGalleryNow();
  return {
      change("r1", now - 3 * 3600000.0, "playful", {62, 63.8}),
      change("r2", now - 20 * 3600000.0, "proud", {60, 62}, {-20, -18}),
      change("r3", now - day - 2 * 3600000.0, "sulking", {63, 60}, {0, 0}, {18, 22}),
      change("r4", now - 2 * day, "warm", {58, 63}),
      change("r5", now - 3 * day - 9 * 3600000.0, "curious", {58, 58}, {-14, -20}, {20, 18}),
      change("r6", now - 5 * day, "content", {55, 58}),
      change("r7", now - 6 * day - 5 * 3600000.0, "anxious", {57, 55}),
  };
}

Store::Answer relationship(JSONValue::Array items, JSONValue cursor, std::chrono::milliseconds delay = 0ms) {
  Store::Answer a;
  a.result = JSONValue::object(
      {{"items", JSONValue(std::move(items))}, {"curve", JSONValue(curve())}, {"nextCursor", std::move(cursor)}});
  a.delay = delay;
  return a;
}

void openRelationship(QQuickItem& view, Store&, ManualExecutor& executor) {
  QMetaObject::invokeMethod(view.property("page").value<QObject*>(), "openRelationship");
  settle(executor);
}

ChatGalleryScene personaScene(const char* name, double x, double y) {
  return {name, 830, 720,
          [x, y](Store& s, const std::string&) {
            character(s, x, y);
            s.relationshipAnswers.push_back(relationship(changes(), JSONValue()));
          },
          openRelationship};
}

std::vector<ChatGalleryScene> relationshipScenes() {
  return {
      {"chat-relationship-loaded", 830, 720,
       [](Store& s, const std::string&) {
         character(s);
         s.relationshipAnswers.push_back(relationship(changes(), JSONValue()));
       },
       openRelationship},
      {"chat-relationship-earlier", 830, 720,
       [](Store& s, const std::string&) {
         character(s);
         JSONValue::Array few = changes();
         few.resize(2);
         s.relationshipAnswers.push_back(relationship(std::move(few), JSONValue("c1")));
       },
       openRelationship},
      {"chat-relationship-empty", 830, 720,
       [](Store& s, const std::string&) {
         character(s, 0, 0, 0);
         Store::Answer a;
         a.result = JSONValue::object({{"items", JSONValue::array({})}, {"curve", JSONValue::array({})}});
         a.delay = 0ms;
         s.relationshipAnswers.push_back(a);
       },
       openRelationship},
      {"chat-relationship-loading", 830, 720,
       [](Store& s, const std::string&) {
         character(s);
         s.relationshipAnswers.push_back(relationship(changes(), JSONValue(), 1h));
       },
       openRelationship},
      {"chat-relationship-failed", 830, 720,
       [](Store& s, const std::string&) {
         character(s);
         s.relationshipAnswers.push_back(failure());
       },
       openRelationship},
      personaScene("chat-persona-cool-tsun", -18, 22),
      personaScene("chat-persona-boyish", 30, 12),
      personaScene("chat-persona-amaenbo", -25, -30),
      personaScene("chat-persona-inu-genki", 15, -20),
      personaScene("chat-persona-clamped", 80, -75),
  };
}

}  // namespace

std::vector<ChatGalleryScene> chatSheetGalleryScenes() {
  std::vector<ChatGalleryScene> scenes = searchScenes();
  // The search scenes open the sheet and search; "loading" and "failed"
  // search twice, the second time over the first page's hits.
  for (ChatGalleryScene& scene : scenes) {
    const int times = scene.name == "chat-search-loading" || scene.name == "chat-search-failed" ? 2 : 1;
    scene.drive = [times](QQuickItem& view, Store&, ManualExecutor& executor) {
      search(view, executor, keyword.in(NativeLocalization::language()), times);
    };
  }
  for (ChatGalleryScene& scene : relationshipScenes()) scenes.push_back(std::move(scene));
  return scenes;
}

}  // namespace kw
