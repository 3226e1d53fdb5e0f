// The chat page's real QML over a fake store, in a window on a display of
// the test's own (Xvfb with openbox). The pointer and the keys come from
// xdotool. The page's model runs on a manual executor: its reads answer
// when the test runs the executor, and its 10 s timer only when the test
// advances virtual time.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QColor>
#include <QImage>
#include <QPointer>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWidget>
#include <QRectF>
#include <QWindow>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/chatpage/NativeChatPageModel.h"
#include "support/async/ManualExecutor.h"
#include "support/json/JSON.h"
#include "support/localization/NativeLanguage.h"
#include "tests/store/testing/FakeChatPageStore.h"
#include "tests/ui/pet/QtDisplay.h"
#include "ui/chat/ChatEngine.h"
#include "ui/chat/ChatObjects.h"
#include "ui/design/DesignEngine.h"

namespace kw {
namespace {

using namespace std::chrono_literals;

kwtest::QtDisplay<QApplication>& display = kwtest::QtDisplay<QApplication>::install("kw_ui_chat_tests");

// 2026-03-02 09:00 UTC; items count forward a minute at a time.
constexpr double startMilliseconds = 1772442000000.0;

JSONValue message(int index, const std::string& role, const std::string& text) {
  return JSONValue::object({{"kind", JSONValue("message")},
                            {"createdAt", JSONValue(startMilliseconds + index * 60000.0)},
                            {"message", JSONValue::object({{"id", JSONValue("m" + std::to_string(index))},
                                                           {"role", JSONValue(role)},
                                                           {"text", JSONValue(text)}})}});
}

// `count` messages, the user's and the character's in turn, oldest first.
JSONValue::Array conversation(int count) {
  JSONValue::Array items;
  for (int i = 0; i < count; ++i) {
    items.push_back(message(i, i % 2 ? "assistant" : "user", "Line " + std::to_string(i) + " of the conversation."));
  }
  return items;
}

testing::FakeChatPageStore::Answer page(JSONValue::Array items, JSONValue nextCursor = JSONValue()) {
  testing::FakeChatPageStore::Answer answer;
  answer.result = JSONValue::object({{"items", JSONValue(std::move(items))}, {"nextCursor", std::move(nextCursor)}});
  answer.delay = 0ms;
  return answer;
}

class ChatPage : public ::testing::Test {
 protected:
  void SetUp() override {
    NativeLanguage::shared().apply("en-US");
    store.reading.isConnected = true;
    store.reading.brannockVisible = true;
    store.reading.snapshot = JSONValue::object(
        {{"character", JSONValue::object({{"bondStage", JSONValue("tsundere")},
                                          {"state", JSONValue::object({{"currentMood", JSONValue("playful")},
                                                                       {"bond", JSONValue(63.8)},
                                                                       {"relationshipStyle", JSONValue("cool-tsun")}})}})}});
    host = std::make_unique<QmlChatHost>(store, executor, std::filesystem::path("/nonexistent"));
    host->now = [] { return startMilliseconds + 86400000.0; };
    host->calendar = NativeChatCalendar{"UTC"};
    host->openLink = [this](const QUrl& url) { opened.push_back(url); };
    host->readAloud = [this](const std::string& text) { spoken.push_back(text); };
    host->quote = [this](const std::string& title, const std::string& summary) {
      quoted.emplace_back(title, summary);
    };
  }

  void TearDown() override {
    view.reset();
    executor.runUntilIdle();
  }

  void show(int width = 480, int height = 640) {
    view = std::make_unique<QQuickWidget>();
    prepareDesignEngine(*view->engine());
    prepareChatEngine(*view->engine());
    view->rootContext()->setContextProperty(QStringLiteral("chatHost"), host.get());
    view->setResizeMode(QQuickWidget::SizeRootObjectToView);
    view->setSource(QUrl(QStringLiteral("qrc:/Kelwick/Chat/NativeBrannockView.qml")));
    ASSERT_EQ(view->status(), QQuickWidget::Ready);
    view->resize(width, height);
    view->move(60, 40);
    view->show();
    ASSERT_TRUE(display.server().x().waitUntilViewable(static_cast<std::uint32_t>(view->winId()), 10000));
    xdotool({QStringLiteral("windowactivate"), QString::number(view->winId())});
    ASSERT_TRUE(pump([&] { return QApplication::activeWindow() == view.get(); }));
  }

  bool pump(const std::function<bool()>& until, int limitMs = 10000) {
    return kwtest::pumpUntil([&] { executor.runUntilIdle(); }, until, limitMs);
  }
  void settle() { kwtest::settleFrames([&] { executor.runUntilIdle(); }); }
  void xdotool(const QStringList& arguments) {
    kwtest::runXdotool([&] { executor.runUntilIdle(); }, arguments);
  }
  // Clicks `item`'s point (its centre by default) with `button`.
  void click(QQuickItem* item, int button = 1, std::optional<QPointF> at = std::nullopt) {
    ASSERT_NE(item, nullptr);
    settle();
    const QPointF local = at.value_or(QPointF(item->width() / 2, item->height() / 2));
    const QPoint screen = view->mapToGlobal(item->mapToScene(local).toPoint());
    xdotool({QStringLiteral("mousemove"), QString::number(screen.x()), QString::number(screen.y()),
             QStringLiteral("click"), QString::number(button)});
    settle();
  }

  QQuickItem* root() const { return view->rootObject(); }
  NativeChatPageState* state() const {
    return qobject_cast<NativeChatPageState*>(root()->property("page").value<QObject*>());
  }
  QQuickItem* log() const { return root()->property("log").value<QQuickItem*>(); }
  // Items by objectName among the visual children: a repeater's rows and
  // a menu's entries are not QObject children of what shows them.
  static void collect(QQuickItem* from, const QString& name, std::vector<QQuickItem*>& into) {
    if (from->objectName() == name) into.push_back(from);
    for (QQuickItem* child : from->childItems()) collect(child, name, into);
  }
  static std::vector<QQuickItem*> all(QQuickItem* from, const QString& name) {
    std::vector<QQuickItem*> found;
    if (from) collect(from, name, found);
    return found;
  }
  // The visible one when the page has two (the header's two forms). The
  // sheets are popups in the window's overlay, beside the page.
  QQuickItem* item(const QString& name) const {
    const auto found = all(root()->window() ? root()->window()->contentItem() : root(), name);
    for (QQuickItem* candidate : found) {
      if (candidate->isVisible()) return candidate;
    }
    return found.empty() ? nullptr : found.front();
  }
  QQuickItem* row(const std::string& id) const { return item(QStringLiteral("native-chat-row:") + QString::fromStdString(id)); }
  // The first item named `name` inside `within`.
  static QQuickItem* inside(QQuickItem* within, const QString& name) {
    const auto found = all(within, name);
    return found.empty() ? nullptr : found.front();
  }
  // An item of an open menu (menus live in the window's overlay).
  QQuickItem* menuItem(const QString& name) const {
    for (QQuickItem* found : all(root()->window()->contentItem(), name)) {
      if (found->isVisible() && found->height() > 0) return found;
    }
    return nullptr;
  }
  double contentY() const { return log()->property("contentY").toDouble(); }
  double endY() const {
    return std::max(0.0, log()->property("contentHeight").toDouble() - log()->height());
  }
  bool atEnd() const { return std::abs(contentY() - endY()) < 1; }

  // Shows the page over a first read of `items` and waits for its rows.
  void load(JSONValue::Array items, JSONValue nextCursor = JSONValue()) {
    const std::size_t count = items.size();
    store.answers.push_back(page(std::move(items), std::move(nextCursor)));
    show();
    ASSERT_TRUE(pump([&] { return state() && state()->model() && state()->model()->loaded(); }));
    ASSERT_TRUE(pump([&] { return log()->property("contentHeight").toDouble() > 0; }));
    settle();
    ASSERT_EQ(static_cast<std::size_t>(state()->rows()->property("count").toInt()), count);
  }

  ManualExecutor executor;
  testing::FakeChatPageStore store;
  std::unique_ptr<QmlChatHost> host;
  std::unique_ptr<QQuickWidget> view;
  std::vector<QUrl> opened;
  std::vector<std::string> spoken;
  std::vector<std::pair<std::string, std::string>> quoted;
};

// With a cursor the first page also brings the load-earlier button above
// the rows, announced with them: the log still ends at its very bottom.
TEST_F(ChatPage, TwoHundredItemsEndScrolledToTheBottom) {
  for (const JSONValue& cursor : {JSONValue(), JSONValue("before-m0")}) {
    SCOPED_TRACE(cursor.isNull() ? "without a cursor" : "with a cursor");
    view.reset();
    executor.runUntilIdle();
    store.reads.clear();
    load(conversation(200), cursor);
    ASSERT_TRUE(pump([&] { return atEnd() && contentY() > 0; })) << contentY() << " of " << endY();
    EXPECT_TRUE(state()->model()->isAtBottom());
    EXPECT_FALSE(state()->model()->initialLayout());
    QQuickItem* earlier = item(QStringLiteral("native-chat-load-earlier"));
    ASSERT_NE(earlier, nullptr);
    EXPECT_EQ(earlier->isVisible(), !cursor.isNull());
    // The rows above the first screen are built over the next frames, and
    // the log keeps its end while they come in.
    ASSERT_TRUE(pump([&] { return log()->property("builtFrom").toInt() == 0; }));
    settle();
    EXPECT_TRUE(atEnd()) << contentY() << " of " << endY();
    QQuickItem* newest = row("message:m199");
    ASSERT_NE(newest, nullptr);
    QQuickItem* oldest = row("message:m0");
    ASSERT_NE(oldest, nullptr);
    EXPECT_TRUE(oldest->isVisible());
    EXPECT_GT(oldest->height(), 0);
    const QRectF inLog = newest->mapRectToItem(log(), QRectF(0, 0, newest->width(), newest->height()));
    EXPECT_GE(inLog.top(), 0);
    EXPECT_LE(inLog.bottom(), log()->height());
    ASSERT_EQ(store.reads.size(), 1u);
    EXPECT_EQ(store.reads[0].number("limit", 0), 200);
  }
}

// The page opens on a reveal. When the rows arrive only the first
// screen's are built; the rest come over the next frames. An old message's
// row is built at once for the reveal; a recent one is built already, and
// stays centred while the older rows come in above it.
TEST_F(ChatPage, ARevealCentresItsRowWhileTheOlderRowsAreBuilt) {
  for (const int index : {5, 191}) {
    SCOPED_TRACE(index);
    view.reset();
    executor.runUntilIdle();
    const std::string id = "message:m" + std::to_string(index);
    store.reading.chatReveal = NativeChatReveal{"r1", "Line " + std::to_string(index) + " of the conversation."};
    store.answers.push_back(page(conversation(200)));
    show();
    ASSERT_TRUE(pump([&] { return state() && state()->model() && state()->model()->revealRequest() == 1; }));
    const auto centred = [&] {
      QQuickItem* target = row(id);
      if (!target || !target->isVisible() || target->height() <= 0) return false;
      const QRectF inLog = target->mapRectToItem(log(), QRectF(0, 0, target->width(), target->height()));
      return std::abs(inLog.center().y() - log()->height() / 2) < 2;
    };
    ASSERT_TRUE(pump(centred)) << contentY();
    // Still there once every row above it is laid out and the log lets go.
    ASSERT_TRUE(pump([&] {
      return log()->property("builtFrom").toInt() == 0 && log()->property("keeper").value<QObject*>() == nullptr;
    }));
    settle();
    EXPECT_TRUE(centred()) << contentY();
    EXPECT_FALSE(state()->model()->isAtBottom());
  }
}

// Scrolled to the very top while the older rows are still being built, the
// log builds them all at once and shows the oldest row there.
TEST_F(ChatPage, ScrolledToTheTopWhileRowsAreBuiltItShowsTheOldest) {
  store.answers.push_back(page(conversation(200)));
  show();
  ASSERT_TRUE(pump([&] { return state() && state()->rows()->property("count").toInt() == 200; }));
  ASSERT_GT(log()->property("builtFrom").toInt(), 0);
  log()->setProperty("contentY", 0);
  EXPECT_EQ(log()->property("builtFrom").toInt(), 0);
  settle();
  EXPECT_EQ(contentY(), 0);
  QQuickItem* oldest = row("message:m0");
  ASSERT_NE(oldest, nullptr);
  const QRectF inLog = oldest->mapRectToItem(log(), QRectF(0, 0, oldest->width(), oldest->height()));
  EXPECT_GT(oldest->height(), 0);
  EXPECT_GE(inLog.top(), 0);
  EXPECT_LE(inLog.bottom(), log()->height());
}

TEST_F(ChatPage, AReloadKeepsTheRowsItDoesNotChange) {
  load(conversation(30));
  QPointer<QQuickItem> first = row("message:m0");
  QPointer<QQuickItem> last = row("message:m29");
  ASSERT_TRUE(first && last);
  // The 10 s timer reads the same page, then one with a new reply.
  store.answers.push_back(page(conversation(30)));
  executor.advance(10s);
  ASSERT_TRUE(pump([&] { return store.reads.size() == 2 && !state()->model()->loading(); }));
  settle();
  EXPECT_EQ(row("message:m0"), first.data());
  EXPECT_EQ(row("message:m29"), last.data());
  store.answers.push_back(page(conversation(31)));
  executor.advance(10s);
  ASSERT_TRUE(pump([&] { return row("message:m30") != nullptr; }));
  settle();
  EXPECT_EQ(row("message:m0"), first.data());
  EXPECT_EQ(row("message:m29"), last.data());
}

TEST_F(ChatPage, AReplyWhileScrolledUpOffersTheNewMessages) {
  load(conversation(200));
  ASSERT_TRUE(pump([&] { return atEnd() && contentY() > 0; }));
  // The wheel, up over the log.
  const QPoint over = view->mapToGlobal(log()->mapToScene(QPointF(log()->width() / 2, 100)).toPoint());
  xdotool({QStringLiteral("mousemove"), QString::number(over.x()), QString::number(over.y()), QStringLiteral("click"),
           QStringLiteral("--repeat"), QStringLiteral("15"), QStringLiteral("4")});
  ASSERT_TRUE(pump([&] { return endY() - contentY() > 300 && !state()->model()->isAtBottom(); }));
  const double scrolled = contentY();

  store.change([](NativeChatPageReading& r) { r.lastReply = "Did you hear that?"; });
  QQuickItem* button = item(QStringLiteral("native-chat-new-messages"));
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(pump([&] { return button->isVisible(); }));
  EXPECT_EQ(contentY(), scrolled);  // no scroll of its own

  click(button);
  ASSERT_TRUE(pump([&] { return atEnd() && !button->isVisible(); }));
  EXPECT_TRUE(state()->model()->isAtBottom());
}

TEST_F(ChatPage, ANarrowWindowShowsTheCompactHeader) {
  load(conversation(4));
  QQuickItem* header = item(QStringLiteral("native-chat-header"));
  ASSERT_NE(header, nullptr);
  view->resize(680, 640);
  ASSERT_TRUE(pump([&] { return !header->property("compact").toBool(); }));
  EXPECT_EQ(state()->wideSummary(), QStringLiteral("Very close 63 \u00B7 Prickly"));
  view->resize(300, 640);
  ASSERT_TRUE(pump([&] { return header->property("compact").toBool(); }));
  // The compact chip shows the bond alone.
  bool bondAlone = false;
  for (QQuickItem* summary : all(root(), QStringLiteral("native-chat-bond-summary"))) {
    if (summary->isVisible()) bondAlone = summary->property("text").toString() == QStringLiteral("63");
  }
  EXPECT_TRUE(bondAlone);
  view->resize(680, 640);
  ASSERT_TRUE(pump([&] { return !header->property("compact").toBool(); }));
}

TEST_F(ChatPage, TheHeaderButtonsOpenSheetsThatEscapeCloses) {
  load(conversation(4));
  struct Case {
    const char* button;
    const char* sheet;
  };
  for (const Case c : {Case{"native-relationship-open", "native-relationship-sheet"},
                       Case{"native-chat-search", "native-chat-search-sheet"}}) {
    // A sheet's popup joins the window's overlay when it first opens.
    auto shown = [&] {
      QQuickItem* sheet = item(QString::fromLatin1(c.sheet));
      return sheet && sheet->isVisible();
    };
    EXPECT_FALSE(shown()) << c.sheet;
    click(item(QString::fromLatin1(c.button)));
    ASSERT_TRUE(pump(shown)) << c.sheet;
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    ASSERT_TRUE(pump([&] { return !shown(); })) << c.sheet;
    EXPECT_FALSE(state()->relationshipOpen() || state()->searchOpen());
  }
  // Hiding the page closes an open sheet.
  click(item(QStringLiteral("native-chat-search")));
  ASSERT_TRUE(pump([&] { return state()->searchOpen(); }));
  auto searchShown = [&] {
    QQuickItem* sheet = item(QStringLiteral("native-chat-search-sheet"));
    return sheet && sheet->isVisible();
  };
  ASSERT_TRUE(pump(searchShown));
  store.change([](NativeChatPageReading& r) { r.brannockVisible = false; });
  ASSERT_TRUE(pump([&] { return !searchShown(); }));
}

// Return in the search field searches with the trimmed text; "Search"
// stays off for blanks. A hit shows its period over its snippet.
TEST_F(ChatPage, TheSearchFieldSearchesOnReturnAndItsButtonWaitsForText) {
  load(conversation(4));
  click(item(QStringLiteral("native-chat-search")));
  QQuickItem* field = nullptr;
  ASSERT_TRUE(pump([&] {
    field = item(QStringLiteral("native-chat-search-field"));
    return field && field->isVisible() && field->hasActiveFocus();
  }));
  QQuickItem* submit = item(QStringLiteral("native-chat-search-submit"));
  ASSERT_NE(submit, nullptr);
  auto keywordReads = [&] {
    std::vector<JSONValue> found;
    for (const JSONValue& read : store.reads) {
      if (read.find("keyword")) found.push_back(read);
    }
    return found;
  };

  xdotool({QStringLiteral("type"), QStringLiteral("   ")});
  ASSERT_TRUE(pump([&] { return field->property("text").toString() == QStringLiteral("   "); }));
  EXPECT_FALSE(submit->isEnabled());
  xdotool({QStringLiteral("key"), QStringLiteral("Return")});
  settle();
  EXPECT_TRUE(keywordReads().empty());

  store.answers.push_back(page({message(7, "assistant", "Boxes everywhere, still.")}));
  xdotool({QStringLiteral("type"), QStringLiteral("boxes ")});
  ASSERT_TRUE(pump([&] { return submit->isEnabled(); }));
  xdotool({QStringLiteral("key"), QStringLiteral("Return")});
  ASSERT_TRUE(pump([&] { return item(QStringLiteral("native-chat-search-hit:message:m7")) != nullptr; }));
  ASSERT_EQ(keywordReads().size(), 1u);
  EXPECT_EQ(writeJSON(keywordReads()[0]), R"({"keyword":"boxes","limit":100})");
  QQuickItem* hit = item(QStringLiteral("native-chat-search-hit:message:m7"));
  QStringList texts;
  for (QQuickItem* child : hit->childItems()) texts.append(child->property("text").toString());
  EXPECT_EQ(texts, (QStringList{QStringLiteral("Yesterday Morning"), QStringLiteral("Boxes everywhere, still.")}));
}

// The changes scroll inside their 230 points while the sheet keeps its
// height, and the curve draws its end dot on the newest day in teal.
TEST_F(ChatPage, TheRelationshipSheetScrollsItsChangesAndDrawsTheCurve) {
  JSONValue::Array changes;
  for (int i = 0; i < 20; ++i) {
    changes.push_back(JSONValue::object(
        {{"id", JSONValue("r" + std::to_string(i))},
         {"occurredAt", JSONValue(startMilliseconds - i * 3600000.0)},
         {"previous", JSONValue::object({{"bond", JSONValue(40)}})},
         {"next", JSONValue::object({{"bond", JSONValue(41 + i % 3)}})}}));
  }
  testing::FakeChatPageStore::Answer answer;
  answer.result = JSONValue::object(
      {{"items", JSONValue(std::move(changes))},
       {"curve", JSONValue::array({JSONValue::object({{"day", JSONValue("2026-03-01")}, {"bond", JSONValue(20)}}),
                                   JSONValue::object({{"day", JSONValue("2026-02-20")}, {"bond", JSONValue(10)}}),
                                   JSONValue::object({{"day", JSONValue("2026-03-02")}, {"bond", JSONValue(50)}})})},
       {"nextCursor", JSONValue()}});
  answer.delay = 0ms;
  store.relationshipAnswers.push_back(answer);
  load(conversation(4));
  click(item(QStringLiteral("native-relationship-open")));
  QQuickItem* list = nullptr;
  ASSERT_TRUE(pump([&] {
    list = item(QStringLiteral("native-relationship-changes"));
    return list && list->isVisible() && list->property("count").toInt() == 20;
  }));
  settle();
  QQuickItem* sheet = item(QStringLiteral("native-relationship-sheet"));
  const double height = sheet->height();
  EXPECT_DOUBLE_EQ(list->height(), 230);

  const QPoint over = view->mapToGlobal(list->mapToScene(QPointF(list->width() / 2, 100)).toPoint());
  xdotool({QStringLiteral("mousemove"), QString::number(over.x()), QString::number(over.y()), QStringLiteral("click"),
           QStringLiteral("--repeat"), QStringLiteral("6"), QStringLiteral("5")});
  ASSERT_TRUE(pump([&] { return list->property("contentY").toDouble() > 50; }));
  settle();
  EXPECT_EQ(sheet->height(), height);

  // The newest point, 2026-03-02 at bond 50: the right inset line and
  // half-way up.
  QQuickItem* curve = item(QStringLiteral("native-relationship-curve"));
  ASSERT_NE(curve, nullptr);
  const QColor teal = curve->property("color").value<QColor>();
  EXPECT_NE(teal, QColor(Qt::black));
  const QPointF dot = curve->mapToScene(QPointF(curve->width() - 4, 4 + (curve->height() - 8) / 2));
  const QImage frame = view->grabFramebuffer();
  const qreal ratio = frame.devicePixelRatio();
  const QColor pixel = frame.pixelColor(QPoint(static_cast<int>(dot.x() * ratio), static_cast<int>(dot.y() * ratio)));
  EXPECT_LE(std::abs(pixel.red() - teal.red()) + std::abs(pixel.green() - teal.green()) +
                std::abs(pixel.blue() - teal.blue()),
            12)
      << pixel.name().toStdString() << " against " << teal.name().toStdString();
  // Beside the dot, above the line, the sheet's paper shows.
  const QColor above = frame.pixelColor(
      QPoint(static_cast<int>((dot.x() - 1) * ratio), static_cast<int>((dot.y() - 8) * ratio)));
  EXPECT_NE(above.name(), teal.name());
}

TEST_F(ChatPage, TheContextMenuCopiesReadsAloudAndQuotes) {
  store.reading.canReadAloud = true;
  // An accent made of two code points is one character.
  const std::string text = "Cafe\u0301 cr\u00E8me and boxes everywhere, they say.";
  JSONValue::Array items = conversation(3);
  items.push_back(message(3, "assistant", text));
  load(std::move(items));
  QQuickItem* bubble = inside(row("message:m3"), QStringLiteral("native-chat-bubble"));
  ASSERT_NE(bubble, nullptr);

  QApplication::clipboard()->setText(QStringLiteral("something else"));
  click(bubble, 3);
  ASSERT_TRUE(pump([&] { return menuItem(QStringLiteral("native-chat-copy")) != nullptr; }));
  ASSERT_NE(menuItem(QStringLiteral("native-chat-read-aloud")), nullptr);
  click(menuItem(QStringLiteral("native-chat-copy")));
  ASSERT_TRUE(pump([&] { return QApplication::clipboard()->text() == QString::fromStdString(text); }));

  click(bubble, 3);
  ASSERT_TRUE(pump([&] { return menuItem(QStringLiteral("native-chat-read-aloud")) != nullptr; }));
  click(menuItem(QStringLiteral("native-chat-read-aloud")));
  ASSERT_TRUE(pump([&] { return !spoken.empty(); }));
  EXPECT_EQ(spoken, std::vector<std::string>{text});

  click(bubble, 3);
  ASSERT_TRUE(pump([&] { return menuItem(QStringLiteral("native-chat-quote")) != nullptr; }));
  click(menuItem(QStringLiteral("native-chat-quote")));
  ASSERT_TRUE(pump([&] { return !quoted.empty(); }));
  // The title is the first 24 characters.
  EXPECT_EQ(quoted[0].first, "Cafe\u0301 cr\u00E8me and boxes eve");
  EXPECT_EQ(quoted[0].second, text);

  // The user's own message offers no "朗读".
  click(inside(row("message:m2"), QStringLiteral("native-chat-bubble")), 3);
  ASSERT_TRUE(pump([&] { return menuItem(QStringLiteral("native-chat-copy")) != nullptr; }));
  EXPECT_EQ(menuItem(QStringLiteral("native-chat-read-aloud")), nullptr);
  xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
}

TEST_F(ChatPage, ALinkClickReachesTheOpener) {
  JSONValue::Array items = conversation(2);
  items.push_back(message(2, "assistant", "Have a look at https://example.com/boxes today."));
  items.push_back(message(3, "assistant", "Not this: javascript:alert(1)"));
  load(std::move(items));
  QQuickItem* text = inside(row("message:m2"), QStringLiteral("native-chat-text"));
  ASSERT_NE(text, nullptr);
  // A point inside the address: the rectangle of its tenth character.
  QRectF at;
  ASSERT_TRUE(QMetaObject::invokeMethod(text, "positionToRectangle", Q_RETURN_ARG(QRectF, at),
                                        Q_ARG(int, static_cast<int>(std::string("Have a look at https://ex").size()))));
  click(text, 1, at.center());
  ASSERT_TRUE(pump([&] { return !opened.empty(); }));
  EXPECT_EQ(opened, std::vector<QUrl>{QUrl(QStringLiteral("https://example.com/boxes"))});

  // A scheme the rows never mark does not open, even when asked for.
  state()->openLink(QStringLiteral("javascript:alert(1)"));
  state()->openLink(QStringLiteral("file:///etc/passwd"));
  EXPECT_EQ(opened.size(), 1u);
}

}  // namespace
}  // namespace kw
