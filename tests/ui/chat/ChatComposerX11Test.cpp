// The chat composer's real QML, in the chat page, over fake stores in a
// window on a display of the test's own. The pointer and the keys come
// from xdotool; the models run on a manual executor, and a send's answer
// comes only when the test advances virtual time.
#include <gtest/gtest.h>

#include <QApplication>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWidget>
#include <QRectF>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/chatpage/NativeChatPageModel.h"
#include "support/async/ManualExecutor.h"
#include "support/localization/NativeLanguage.h"
#include "tests/store/testing/FakeChatStores.h"
#include "tests/ui/pet/QtDisplay.h"
#include "ui/chat/ChatEngine.h"
#include "ui/chat/ChatObjects.h"
#include "ui/chat/ComposerObjects.h"
#include "ui/design/DesignEngine.h"

namespace kw {
namespace {

using namespace std::chrono_literals;

kwtest::QtDisplay<QApplication>& display = kwtest::QtDisplay<QApplication>::install("kw_ui_chat_tests");

class ChatComposer : public ::testing::Test {
 protected:
  void SetUp() override {
    NativeLanguage::shared().apply("en-US");
    host = std::make_unique<QmlChatHost>(stores, executor, std::filesystem::path("/nonexistent"));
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
    ASSERT_TRUE(pump([&] { return composer() && composer()->model() != nullptr; }));
    settle();
  }

  bool pump(const std::function<bool()>& until, int limitMs = 10000) {
    return kwtest::pumpUntil([&] { executor.runUntilIdle(); }, until, limitMs);
  }
  void settle() { kwtest::settleFrames([&] { executor.runUntilIdle(); }); }
  void xdotool(const QStringList& arguments) {
    kwtest::runXdotool([&] { executor.runUntilIdle(); }, arguments);
  }
  void clickAt(QPoint screen) {
    xdotool({QStringLiteral("mousemove"), QString::number(screen.x()), QString::number(screen.y()),
             QStringLiteral("click"), QStringLiteral("1")});
    settle();
  }

  static void collect(QQuickItem* from, const QString& name, std::vector<QQuickItem*>& into) {
    if (from->objectName() == name) into.push_back(from);
    for (QQuickItem* child : from->childItems()) collect(child, name, into);
  }
  QQuickItem* item(const QString& name) const {
    std::vector<QQuickItem*> found;
    collect(view->rootObject(), name, found);
    return found.empty() ? nullptr : found.front();
  }
  NativeChatComposerState* composer() const {
    QQuickItem* block = item(QStringLiteral("native-chat-composer"));
    return block ? qobject_cast<NativeChatComposerState*>(block->property("composer").value<QObject*>()) : nullptr;
  }
  QQuickItem* field() const { return item(QStringLiteral("native-chat-input")); }
  QQuickItem* scroll() const { return item(QStringLiteral("native-chat-input-scroll")); }
  std::optional<NativeComposerFrame> frame() const { return stores.composer.frame(); }

  // Types a draft through the field's own binding and waits for the send
  // button's frame.
  void typeDraft(const QString& text) {
    field()->setProperty("text", text);
    ASSERT_TRUE(pump([&] { return frame().has_value(); }));
  }
  // The point a self-check clicks: the window's place plus the frame's
  // midpoint.
  QPoint midpointOnScreen() const {
    const NativeComposerFrame f = *frame();
    return view->mapToGlobal(QPoint(0, 0)) +
           QPoint(static_cast<int>(std::lround(f.x + f.width / 2)), static_cast<int>(std::lround(f.y + f.height / 2)));
  }
  // The trailing button's box in the window.
  QRectF buttonBox() const {
    QQuickItem* button = item(QStringLiteral("native-chat-trailing-button"));
    return button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
  }

  ManualExecutor executor;
  testing::FakeChatStores stores;
  std::unique_ptr<QmlChatHost> host;
  std::unique_ptr<QQuickWidget> view;
};

TEST_F(ChatComposer, ClickingTheSendFramesMidpointSendsOnceAlsoAfterTheWindowResizes) {
  show();
  EXPECT_FALSE(frame().has_value()) << "no frame while the button is the microphone";
  typeDraft(QStringLiteral("first"));
  EXPECT_EQ(QRectF(frame()->x, frame()->y, frame()->width, frame()->height), buttonBox());
  EXPECT_EQ(frame()->width, 44);
  EXPECT_EQ(frame()->height, 44);

  clickAt(midpointOnScreen());
  ASSERT_TRUE(pump([&] { return stores.composer.sent.size() == 1; }));
  EXPECT_EQ(stores.composer.sendHooks, 1);
  EXPECT_EQ(stores.composer.sent.front(), "first");
  EXPECT_EQ(field()->property("text").toString(), QString()) << "the send empties the field";
  EXPECT_FALSE(frame().has_value()) << "the microphone again: no frame";
  executor.advance(100ms);

  // A wider and shorter window moves the button right and up.
  typeDraft(QStringLiteral("second"));
  const NativeComposerFrame small = *frame();
  view->resize(640, 520);
  ASSERT_TRUE(pump([&] { return frame() && *frame() != small; }));
  settle();
  EXPECT_GT(frame()->x, small.x);
  EXPECT_LT(frame()->y, small.y);
  EXPECT_EQ(QRectF(frame()->x, frame()->y, frame()->width, frame()->height), buttonBox());
  clickAt(midpointOnScreen());
  ASSERT_TRUE(pump([&] { return stores.composer.sent.size() == 2; }));
  EXPECT_EQ(stores.composer.sendHooks, 2);
  EXPECT_EQ(stores.composer.sent.back(), "second");
}

TEST_F(ChatComposer, NoFrameWhileTheWindowIsHiddenOrTheReplyRuns) {
  show();
  typeDraft(QStringLiteral("draft"));
  stores.composer.change([](NativeChatComposerReading& r) { r.isBusy = true; });
  ASSERT_TRUE(pump([&] { return composer()->trailingState() == QStringLiteral("stop") && !frame(); }));
  settle();
  EXPECT_FALSE(frame().has_value());
  stores.composer.change([](NativeChatComposerReading& r) { r.isBusy = false; });
  ASSERT_TRUE(pump([&] { return frame().has_value(); }));

  view->hide();
  ASSERT_TRUE(pump([&] { return !frame().has_value(); }));
  settle();
  EXPECT_FALSE(frame().has_value());
}

TEST_F(ChatComposer, ReturnSendsAndShiftReturnStartsALine) {
  show();
  QQuickItem* input = field();
  ASSERT_NE(input, nullptr);
  clickAt(view->mapToGlobal(input->mapToScene(QPointF(input->width() / 2, input->height() / 2)).toPoint()));
  ASSERT_TRUE(pump([&] { return input->hasActiveFocus(); }));
  xdotool({QStringLiteral("type"), QStringLiteral("one")});
  xdotool({QStringLiteral("key"), QStringLiteral("shift+Return")});
  xdotool({QStringLiteral("type"), QStringLiteral("two")});
  ASSERT_TRUE(pump([&] { return stores.composer.reading.chatDraft == "one\ntwo"; }));
  EXPECT_TRUE(stores.composer.sent.empty());
  xdotool({QStringLiteral("key"), QStringLiteral("Return")});
  ASSERT_TRUE(pump([&] { return stores.composer.sent.size() == 1; }));
  EXPECT_EQ(stores.composer.sent.front(), "one\ntwo");
  EXPECT_EQ(input->property("text").toString(), QString());
}

TEST_F(ChatComposer, TheFieldGrowsToFiveLinesThenScrolls) {
  show();
  const double oneLine = scroll()->height();
  EXPECT_GE(oneLine, 44);
  const auto lines = [](int count) {
    QStringList text;
    for (int i = 1; i <= count; ++i) text << QStringLiteral("line %1").arg(i);
    return text.join(QLatin1Char('\n'));
  };
  field()->setProperty("text", lines(5));
  settle();
  const double five = scroll()->height();
  const double lineHeight = item(QStringLiteral("native-chat-composer"))->property("lineHeight").toDouble();
  EXPECT_GT(five, oneLine + 3 * lineHeight) << "the field grows with its lines";
  QQuickItem* flickable = scroll()->property("contentItem").value<QQuickItem*>();
  ASSERT_NE(flickable, nullptr);
  EXPECT_LE(flickable->property("contentHeight").toDouble(), five + 0.5) << "five lines fit";

  field()->setProperty("text", lines(6));
  settle();
  EXPECT_DOUBLE_EQ(scroll()->height(), five) << "the sixth line does not grow the field";
  EXPECT_GT(flickable->property("contentHeight").toDouble(), five + lineHeight / 2) << "it scrolls";
}

TEST_F(ChatComposer, TheInputRowsBorderIsTwoPointsWhileTheFieldHasFocus) {
  show();
  QQuickItem* border = item(QStringLiteral("native-chat-input-border"));
  ASSERT_NE(border, nullptr);
  QQuickItem* input = field();
  input->setFocus(false);
  view->rootObject()->forceActiveFocus();
  settle();
  ASSERT_FALSE(input->hasActiveFocus());
  EXPECT_DOUBLE_EQ(border->property("strokeWidth").toDouble(), 1);
  clickAt(view->mapToGlobal(input->mapToScene(QPointF(input->width() / 2, input->height() / 2)).toPoint()));
  ASSERT_TRUE(pump([&] { return input->hasActiveFocus(); }));
  EXPECT_DOUBLE_EQ(border->property("strokeWidth").toDouble(), 2);
  auto* page = qobject_cast<NativeChatPageState*>(view->rootObject()->property("page").value<QObject*>());
  ASSERT_TRUE(pump([&] { return page->chatInputFocused(); }));
}

}  // namespace
}  // namespace kw
