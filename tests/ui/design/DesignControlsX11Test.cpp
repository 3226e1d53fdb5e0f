// The design system's controls in a real window: the QML runs in this
// process on a display of the test's own (Xvfb with openbox), the pointer
// and the keys come from xdotool, and the clipboard is read back by xclip,
// another X client. The scene swap runs on a manual animation clock.
#include <gtest/gtest.h>

// GIO after Qt would clash on "signals"; the tests build without Qt's keywords.
#include <gio/gio.h>

#include <QAbstractAnimation>
#include <QAccessible>
#include <QAnimationDriver>
#include <QApplication>
#include <QImage>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "support/localization/NativeLanguage.h"
#include "tests/ui/pet/QtDisplay.h"
#include "tests/ui/pet/XServer.h"
#include "ui/design/DesignEngine.h"
#include "ui/design/DesignObjects.h"

namespace kw {
namespace {

// One display and one application for the whole run.
kwtest::QtDisplay<QApplication>& display = kwtest::QtDisplay<QApplication>::install("kw_ui_design_tests");

// Runs the event loop until `until` holds, at most `limitMs` of real time.
bool pump(const std::function<bool()>& until, int limitMs = 10000) {
  if (until()) return true;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (until()) QCoreApplication::exit(1);
  });
  poll.start(5);
  QTimer limit;
  limit.setSingleShot(true);
  QObject::connect(&limit, &QTimer::timeout, [] { QCoreApplication::exit(0); });
  limit.start(limitMs);
  QApplication::exec();
  return until();
}

// Runs a program on the display while the event loop goes on (the program
// may need this process to answer, as xclip does).
std::string run(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  pump([&] { return process.state() == QProcess::NotRunning; }, 20000);
  EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << " " << arguments.join(' ').toStdString();
  return process.readAllStandardOutput().toStdString();
}

void xdotool(const QStringList& arguments) { run(QStringLiteral("xdotool"), arguments); }

class DesignControls : public ::testing::Test {
 protected:
  void SetUp() override { NativeLanguage::shared().apply("en-US"); }

  // Shows `body` (QML items) in a window of the given size on the display
  // and makes it the active window.
  void show(const QString& body, QSize size = {480, 320}) {
    widget = std::make_unique<QQuickWidget>();
    prepareDesignEngine(*widget->engine());
    widget->setResizeMode(QQuickWidget::SizeRootObjectToView);
    widget->setClearColor(QmlBrannockTheme::color(QStringLiteral("paper")));
    const QString qml = QStringLiteral(
                            "import QtQuick\nimport QtQuick.Layouts\nimport Kelwick.Design\n"
                            "Item {\n id: root\n") +
                        body + QStringLiteral("\n}\n");
    file = std::make_unique<QTemporaryFileHolder>(qml);
    widget->setSource(QUrl::fromLocalFile(file->path));
    ASSERT_EQ(widget->status(), QQuickWidget::Ready) << widget->errors().value(0).toString().toStdString();
    widget->resize(size);
    widget->move(100, 100);
    widget->show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(display.server().x().waitUntilViewable(static_cast<std::uint32_t>(widget->winId()), 10000));
    activate(widget.get());
  }

  void activate(QWidget* window) {
    xdotool({QStringLiteral("windowactivate"), QString::number(window->winId())});
    ASSERT_TRUE(pump([&] { return QApplication::activeWindow() == window; }));
  }

  // Items by objectName among the visual children (a Repeater's items are
  // not its QObject children).
  static QQuickItem* find(QQuickItem* in, const QString& name) {
    if (in->objectName() == name) return in;
    for (QQuickItem* child : in->childItems()) {
      if (QQuickItem* found = find(child, name)) return found;
    }
    return nullptr;
  }
  QQuickItem* item(const char* name) {
    QQuickItem* found = find(widget->rootObject(), QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }

  // The screen point at (x, y) of `on`'s own coordinates.
  QPoint screen(QQuickItem* on, qreal x, qreal y) {
    return widget->mapToGlobal(on->mapToScene(QPointF(x, y)).toPoint());
  }
  QPoint centre(QQuickItem* on) { return screen(on, on->width() / 2, on->height() / 2); }

  void moveTo(QPoint at) {
    xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
  }
  void click(QPoint at) {
    xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
             QStringLiteral("1")});
  }
  void key(const char* keys) {
    xdotool(QStringList{QStringLiteral("key")} + QString::fromLatin1(keys).split(QLatin1Char(' ')));
  }

  static QVariant read(QObject* on, const char* property) { return on->property(property); }

  struct QTemporaryFileHolder {
    explicit QTemporaryFileHolder(const QString& text) {
      char name[] = "/tmp/kw-design-XXXXXX.qml";
      const int fd = ::mkstemps(name, 4);
      const QByteArray bytes = text.toUtf8();
      EXPECT_EQ(::write(fd, bytes.constData(), bytes.size()), bytes.size());
      ::close(fd);
      path = QString::fromLatin1(name);
    }
    ~QTemporaryFileHolder() { ::unlink(path.toLatin1().constData()); }
    QString path;
  };

  std::unique_ptr<QTemporaryFileHolder> file;
  std::unique_ptr<QQuickWidget> widget;
};

TEST_F(DesignControls, ASmallButtonTakesAClickSixPointsAboveItsDrawnEdge) {
  show(QStringLiteral(
      "property int clicks: 0\n"
      "BrannockActionButton { objectName: 'small'; x: 40; y: 40; size: 'small'; text: 'OK'; onClicked: root.clicks++ }"));
  QQuickItem* button = item("small");
  QQuickItem* face = button->findChild<QQuickItem*>(QStringLiteral("face"));
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->height(), 28);
  EXPECT_EQ(button->height(), 44);
  EXPECT_GE(button->width(), 44);
  const qreal faceTop = face->mapToItem(button, QPointF(0, 0)).y();
  click(screen(button, button->width() / 2, faceTop - 6));
  EXPECT_TRUE(pump([&] { return read(widget->rootObject(), "clicks").toInt() == 1; }));
}

TEST_F(DesignControls, DisabledButtonsNeitherHoverNorShowARing) {
  show(QStringLiteral(
      "property bool disabledHovered: false\n"
      "ColumnLayout { x: 20; y: 20\n"
      " BrannockActionButton { objectName: 'off'; text: 'Off'; enabled: false\n"
      "  onHoveringChanged: if (hovering) root.disabledHovered = true }\n"
      " BrannockQuietButton { objectName: 'quietOff'; text: 'Quiet'; enabled: false\n"
      "  onHoveringChanged: if (hovering) root.disabledHovered = true }\n"
      " BrannockQuietButton { objectName: 'on'; text: 'On' } }"));
  moveTo(centre(item("off")));
  moveTo(centre(item("quietOff")));
  // Events arrive in order: once the enabled button is hovered, the
  // disabled ones have seen the pointer pass.
  moveTo(centre(item("on")));
  ASSERT_TRUE(pump([&] { return read(item("on"), "hovering").toBool(); }));
  EXPECT_FALSE(read(widget->rootObject(), "disabledHovered").toBool());
  key("Tab Tab Tab");
  ASSERT_TRUE(pump([&] { return item("on")->hasActiveFocus(); }));
  for (const char* name : {"off", "quietOff"}) {
    auto* ring = item(name)->findChild<QQuickItem*>(QStringLiteral("focusRing"));
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(read(ring, "strokeColor").value<QColor>().alpha(), 0) << name;
    EXPECT_FALSE(item(name)->hasActiveFocus()) << name;
  }
  auto* ring = item("on")->findChild<QQuickItem*>(QStringLiteral("focusRing"));
  EXPECT_EQ(read(ring, "strokeColor").value<QColor>(), QmlBrannockTheme::color(QStringLiteral("teal")));
}

TEST_F(DesignControls, AQuietButtonLosesHoverWhenItsWindowStopsBeingActive) {
  show(QStringLiteral("BrannockQuietButton { objectName: 'quiet'; x: 40; y: 40; text: 'Details' }"));
  moveTo(centre(item("quiet")));
  ASSERT_TRUE(pump([&] { return read(item("quiet"), "hovering").toBool(); }));
  QWidget other;
  other.resize(100, 100);
  other.move(700, 500);
  other.show();
  ASSERT_TRUE(display.server().x().waitUntilViewable(static_cast<std::uint32_t>(other.winId()), 10000));
  activate(&other);
  // The pointer has not moved; only the window's active state changed.
  EXPECT_TRUE(pump([&] { return !read(item("quiet"), "hovering").toBool(); }));
  EXPECT_TRUE(read(item("quiet"), "hovered").toBool()) << "the pointer is still over it";
}

TEST_F(DesignControls, ASwitchRowTogglesFromItsEmptyMiddle) {
  show(QStringLiteral(
      "BrannockSettingsToggle { objectName: 'row'; x: 20; y: 20; width: 420; title: 'Start at login' }"));
  QQuickItem* row = item("row");
  click(centre(row));
  EXPECT_TRUE(pump([&] { return read(row, "checked").toBool(); }));
  auto* indicator = row->findChild<QQuickItem*>(QStringLiteral("switchIndicator"));
  ASSERT_NE(indicator, nullptr);
  EXPECT_FALSE(indicator->contains(indicator->mapFromItem(row, QPointF(row->width() / 2, row->height() / 2))))
      << "the click landed in the row's empty middle";
  // A click on the switch itself flips the row the same way.
  click(centre(indicator));
  EXPECT_TRUE(pump([&] { return !read(row, "checked").toBool(); }));
}

TEST_F(DesignControls, ADisclosureTogglesFromTheGapBeforeItsChevron) {
  show(QStringLiteral(
      "BrannockDisclosure { objectName: 'group'; x: 20; y: 20; width: 420; title: 'Advanced'\n"
      " content: Text { objectName: 'inside'; text: 'content' } }"));
  QQuickItem* group = item("group");
  auto* chevron = group->findChild<QQuickItem*>(QStringLiteral("chevron"));
  ASSERT_NE(chevron, nullptr);
  EXPECT_EQ(group->findChild<QQuickItem*>(QStringLiteral("inside")), nullptr) << "closed content is not built";
  click(screen(chevron, -24, chevron->height() / 2));
  ASSERT_TRUE(pump([&] { return read(group, "expanded").toBool(); }));
  EXPECT_TRUE(pump([&] { return group->findChild<QQuickItem*>(QStringLiteral("inside")) != nullptr; }));
}

TEST_F(DesignControls, TheInputShowsItsFocusRingWhileFocused) {
  show(QStringLiteral(
      "ColumnLayout { x: 20; y: 20; width: 300\n"
      " BrannockInputField { objectName: 'input'; Layout.fillWidth: true }\n"
      " BrannockQuietButton { objectName: 'next'; text: 'Next' } }"));
  auto* border = item("input")->findChild<QQuickItem*>(QStringLiteral("inputBorder"));
  ASSERT_NE(border, nullptr);
  const QColor ring = QmlBrannockTheme::color(QStringLiteral("focusRing"));
  const QColor plain = QmlBrannockTheme::color(QStringLiteral("controlBorder"));
  EXPECT_EQ(read(border, "strokeColor").value<QColor>(), plain);
  click(centre(item("input")));
  ASSERT_TRUE(pump([&] { return read(border, "strokeColor").value<QColor>() == ring; }));
  EXPECT_EQ(read(border, "strokeWidth").toReal(), 1.5);
  // Drawn too: the top edge turns from grey to the ring's teal (green well
  // above red), and back.
  QQuickItem* input = item("input");
  auto topEdge = [&] {
    const QPoint top = input->mapToScene(QPointF(input->width() / 2, 0)).toPoint();
    return widget->grabFramebuffer().pixelColor(top);
  };
  EXPECT_GT(topEdge().green() - topEdge().red(), 25) << topEdge().name().toStdString();
  key("Tab");
  ASSERT_TRUE(pump([&] { return item("next")->hasActiveFocus(); }));
  EXPECT_EQ(read(border, "strokeColor").value<QColor>(), plain);
  EXPECT_EQ(read(border, "strokeWidth").toReal(), 1.0);
  EXPECT_LT(topEdge().green() - topEdge().red(), 10) << topEdge().name().toStdString();
}

TEST_F(DesignControls, SegmentsAreNamedByPrefixAndIdAndAClickSelects) {
  show(QStringLiteral(
      "BrannockSegmentedControl { objectName: 'period'; x: 20; y: 20; label: 'Period'\n"
      " identifierPrefix: 'native-review-period'; selection: 'day'\n"
      " options: [{ id: 'day', title: 'Day' }, { id: 'week', title: 'Week' }] }\n"
      "BrannockSegmentedControl { x: 20; y: 100; selection: 'none'; options: [{ id: 'day', title: 'Day' }] }"));
  QQuickItem* week = item("native-review-period-week");
  ASSERT_NE(week, nullptr);
  EXPECT_NE(item("native-review-period-day"), nullptr);
  EXPECT_GE(week->height(), 36);
  // Without a prefix the id alone.
  EXPECT_NE(item("day"), nullptr);
  click(centre(week));
  EXPECT_TRUE(pump([&] { return read(item("period"), "selection").toString() == QLatin1String("week"); }));
}

TEST_F(DesignControls, APickerListsASelectionOutsideItsOptionsFirstUntilAnOptionIsChosen) {
  show(QStringLiteral(
      "property var picks: []\n"
      "BrannockValuePicker { objectName: 'picker'; x: 20; y: 20; title: 'Model'; selection: 'custom'\n"
      " options: [{ value: 'fast', label: 'Fast' }, { value: 'careful', label: 'Careful' }]\n"
      " onPicked: (value) => root.picks = root.picks.concat([value]) }\n"
      "BrannockValuePicker { objectName: 'off'; x: 20; y: 100; enabled: false; title: 'Off'; selection: 'fast'\n"
      " options: [{ value: 'fast', label: 'F' }] }"),
       {480, 400});
  QQuickItem* picker = item("picker");
  EXPECT_EQ(read(picker, "selectedTitle").toString(), QStringLiteral("custom"));
  EXPECT_GE(item("off")->width(), 44) << "a one-letter picker is still 44 wide";
  EXPECT_GE(item("off")->height(), 44);
  // A disabled picker shows no hover fill under the pointer.
  moveTo(centre(item("off")));
  moveTo(centre(picker));
  ASSERT_TRUE(pump([&] { return read(picker, "hovering").toBool(); }));
  auto* offFill = qobject_cast<QQuickItem*>(read(item("off"), "background").value<QObject*>());
  ASSERT_NE(offFill, nullptr);
  EXPECT_EQ(read(offFill, "fillColor").value<QColor>().alpha(), 0);

  click(centre(picker));
  QObject* menu = read(picker, "menu").value<QObject*>();
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(pump([&] { return read(menu, "opened").toBool(); }));
  // The menu's items, drawn in the window's overlay, top to bottom.
  auto menuItems = [&] {
    QList<QQuickItem*> items;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* at) {
      if (at->inherits("QQuickMenuItem") && at->isVisible()) items.append(at);
      for (QQuickItem* child : at->childItems()) walk(child);
    };
    walk(widget->rootObject()->window()->contentItem());
    std::sort(items.begin(), items.end(), [](QQuickItem* a, QQuickItem* b) {
      return a->mapToScene(QPointF()).y() < b->mapToScene(QPointF()).y();
    });
    return items;
  };
  QList<QQuickItem*> shown = menuItems();
  ASSERT_EQ(shown.size(), 3);
  EXPECT_EQ(read(shown[0], "text").toString(), QStringLiteral("custom"));
  EXPECT_TRUE(read(shown[0], "checked").toBool());
  EXPECT_EQ(read(shown[2], "text").toString(), QStringLiteral("Careful"));
  click(centre(shown[2]));
  ASSERT_TRUE(pump([&] { return read(picker, "selection").toString() == QLatin1String("careful"); }));
  EXPECT_EQ(read(picker, "selectedTitle").toString(), QStringLiteral("Careful"));
  // The owner hears of the choice once, with its value, and the menu closes.
  EXPECT_EQ(read(widget->rootObject(), "picks").toStringList(), QStringList{QStringLiteral("careful")});
  EXPECT_TRUE(pump([&] { return !read(menu, "visible").toBool(); }));
  click(centre(picker));
  ASSERT_TRUE(pump([&] { return read(menu, "opened").toBool(); }));
  EXPECT_EQ(menuItems().size(), 2) << "the extra item is gone once an option is chosen";
}

class Slider : public DesignControls {
 protected:
  void showSlider(const char* range, bool enabled = true) {
    show(QStringLiteral("property int begins: 0\nproperty int ends: 0\nproperty int values: 0\n"
                        "BrannockSlider { objectName: 'slider'; x: 20; y: 20; width: 400; ") +
         QString::fromLatin1(range) + QStringLiteral("; enabled: ") +
         (enabled ? QStringLiteral("true") : QStringLiteral("false")) +
         QStringLiteral(
             "\n onEditingChanged: (editing) => editing ? root.begins++ : root.ends++\n"
             " onEdited: root.values++ }\n"
             "BrannockQuietButton { objectName: 'elsewhere'; x: 20; y: 200; text: 'x' }"));
    slider = item("slider");
  }
  int count(const char* name) { return read(widget->rootObject(), name).toInt(); }
  // The screen point of a value on the track, `dy` off the vertical middle.
  QPoint at(double position, qreal dy = 0) {
    const qreal left = read(slider, "leftPadding").toReal();
    const qreal width = read(slider, "availableWidth").toReal();
    // The handle's centre travels over the available width less the handle.
    const qreal handle = 20;
    return screen(slider, left + handle / 2 + position * (width - handle), slider->height() / 2 + dy);
  }
  QQuickItem* slider = nullptr;
};

TEST_F(Slider, AClickTwentyPointsOffItsMiddleSnapsAndIsOneEdit) {
  showSlider("from: 0; to: 1; step: 0.25; value: 1");
  EXPECT_EQ(slider->height(), 44);
  click(at(0.3, -20));
  ASSERT_TRUE(pump([&] { return count("ends") == 1; }));
  EXPECT_DOUBLE_EQ(read(slider, "value").toDouble(), 0.25);
  EXPECT_EQ(count("begins"), 1);
  click(at(0.375, 20));
  ASSERT_TRUE(pump([&] { return count("ends") == 2; }));
  EXPECT_DOUBLE_EQ(read(slider, "value").toDouble(), 0.5) << "half a step goes away from zero";
}

TEST_F(Slider, ADragIsOneBeginAndOneEndWhateverItsMoves) {
  showSlider("from: 0; to: 1; step: 0; value: 0");
  const QPoint start = at(0.1);
  xdotool({QStringLiteral("mousemove"), QString::number(start.x()), QString::number(start.y()),
           QStringLiteral("mousedown"), QStringLiteral("1")});
  for (double p : {0.2, 0.4, 0.6, 0.8}) moveTo(at(p));
  xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
  ASSERT_TRUE(pump([&] { return count("ends") == 1; }));
  EXPECT_EQ(count("begins"), 1);
  EXPECT_GE(count("values"), 3);
  EXPECT_NEAR(read(slider, "value").toDouble(), 0.8, 0.02);
}

TEST_F(Slider, ArrowsMoveByTheIncrementAsOneEditEachAndStopAtTheBounds) {
  showSlider("from: 0; to: 200; step: 0; value: 199");
  click(at(199.0 / 200));
  ASSERT_TRUE(pump([&] { return count("ends") == 1 && slider->hasActiveFocus(); }));
  slider->setProperty("value", 100.0);
  key("Right");
  ASSERT_TRUE(pump([&] { return count("ends") == 2; }));
  EXPECT_DOUBLE_EQ(read(slider, "value").toDouble(), 102) << "a hundredth of the range without a step";
  key("shift+Left");
  ASSERT_TRUE(pump([&] { return count("ends") == 3; }));
  EXPECT_DOUBLE_EQ(read(slider, "value").toDouble(), 100);
  slider->setProperty("value", 200.0);
  key("Up");
  ASSERT_TRUE(pump([&] { return count("ends") == 4; }));
  EXPECT_DOUBLE_EQ(read(slider, "value").toDouble(), 200) << "the maximum holds, the edit is still reported";
  EXPECT_EQ(count("begins"), 4);
}

TEST_F(Slider, ADisabledSliderIgnoresClicksAndKeys) {
  showSlider("from: 0; to: 1; step: 0; value: 0.5", false);
  click(at(0.1));
  key("Tab Right Left");
  // The quiet button below takes the focus the slider cannot: every event
  // before it has been handled by then.
  ASSERT_TRUE(pump([&] { return item("elsewhere")->hasActiveFocus(); }));
  EXPECT_EQ(count("begins"), 0);
  EXPECT_EQ(count("ends"), 0);
  EXPECT_DOUBLE_EQ(read(slider, "value").toDouble(), 0.5);
}

TEST_F(DesignControls, TheCopyButtonWritesThroughTheRealClipboard) {
  show(QStringLiteral(
      "BrannockCopyButton { objectName: 'copy'; x: 40; y: 40; title: 'Copy'; copyText: 'kelwick 复制' }"));
  QQuickItem* copy = item("copy");
  click(centre(copy));
  ASSERT_TRUE(pump([&] { return read(copy, "copied").toBool(); }));
  EXPECT_EQ(read(copy, "text").toString(), QStringLiteral("Copied"));
  EXPECT_EQ(run(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o")}),
            "kelwick 复制");
  // The copied label follows the interface language.
  NativeLanguage::shared().apply("ja-JP");
  EXPECT_EQ(read(copy, "text").toString(), QStringLiteral("コピー済み"));
  NativeLanguage::shared().apply("zh-CN");
  EXPECT_EQ(read(copy, "text").toString(), QStringLiteral("已复制"));
  // A new text to copy brings the title back.
  copy->setProperty("copyText", QStringLiteral("other"));
  EXPECT_EQ(read(copy, "text").toString(), QStringLiteral("Copy"));
}

// A clock that moves only when the test says so.
class ManualAnimationClock : public QAnimationDriver {
 public:
  void advanceTo(qint64 ms) {
    now_ = ms;
    advance();
    QCoreApplication::processEvents();
  }
  qint64 elapsed() const override { return now_; }

 private:
  qint64 now_ = 0;
};

TEST_F(DesignControls, ASceneSwapFadesTheNewContentInAfterTheOldHasGone) {
  ManualAnimationClock clock;
  clock.install();
  show(QStringLiteral(
      "BrannockScene { objectName: 'scene'; width: 200; height: 100; key: 'a'\n"
      " content: Rectangle { objectName: 'page-' + parent.key; width: 200; height: 100; color: 'teal' } }"));
  QQuickItem* scene = item("scene");
  QQuickItem* old = item("page-a");
  scene->setProperty("key", QStringLiteral("b"));
  // The swap's animations start on the clock's next tick, at 0.
  clock.advanceTo(0);
  auto current = [&] { return scene->property("current").value<QQuickItem*>(); };
  ASSERT_NE(current(), nullptr);
  QPointer<QQuickItem> oldPage(old);
  clock.advanceTo(40);
  EXPECT_EQ(current()->opacity(), 0);
  ASSERT_TRUE(oldPage);
  EXPECT_GT(oldPage->opacity(), 0) << "the old content is still fading out";
  clock.advanceTo(80);
  EXPECT_EQ(current()->opacity(), 0) << "transparent until 0.08 s";
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(!oldPage || oldPage->opacity() == 0) << "the old content is gone at 0.08 s";
  clock.advanceTo(120);
  EXPECT_GT(current()->opacity(), 0);
  clock.advanceTo(160);
  EXPECT_EQ(current()->opacity(), 1) << "opaque at 0.16 s";
  widget.reset();
  clock.uninstall();

}

TEST_F(DesignControls, WithReduceMotionTheChevronTurnsAndTheSceneSwapsAtOnce) {
  ManualAnimationClock clock;
  clock.install();
  show(QStringLiteral(
      "BrannockDisclosure { objectName: 'group'; x: 20; y: 20; width: 420; title: 'Advanced' }\n"
      "BrannockScene { objectName: 'scene'; y: 120; width: 200; height: 60; key: 'a'\n"
      " content: Rectangle { width: 200; height: 60; color: 'teal' } }"));
  auto* motion = widget->engine()->singletonInstance<QmlNativeMotion*>(
      qmlTypeId("Kelwick.Design", 1, 0, "NativeMotion"));
  ASSERT_NE(motion, nullptr);
  motion->setReduceMotion(false);
  QQuickItem* group = item("group");
  QQuickItem* chevron = item("chevron");
  // With motion the turn takes the control kind's 0.12 s.
  group->setProperty("expanded", true);
  // An animation runs from the clock's first tick after it starts.
  clock.advanceTo(0);
  clock.advanceTo(1);
  clock.advanceTo(60);
  EXPECT_GT(chevron->rotation(), 0);
  EXPECT_LT(chevron->rotation(), 90);
  clock.advanceTo(200);
  EXPECT_EQ(chevron->rotation(), 90);

  motion->setReduceMotion(true);
  group->setProperty("expanded", false);
  EXPECT_EQ(chevron->rotation(), 0) << "no animation at all";
  QQuickItem* scene = item("scene");
  scene->setProperty("key", QStringLiteral("b"));
  EXPECT_EQ(scene->property("current").value<QQuickItem*>()->opacity(), 1) << "the new content shows at once";
  widget.reset();
  clock.uninstall();
}

// A hidden loading row under a shown page must not keep its arc turning:
// a running animation redraws the whole window on every frame.
TEST_F(DesignControls, ALoadingRowTurnsItsArcOnlyWhileItShows) {
  show(QStringLiteral("Column { objectName: 'page'; BrannockLoading { objectName: 'loading'; text: 'Loading' } }"));
  QQuickItem* arc = item("progress");
  ASSERT_NE(arc, nullptr);
  // The arc's animation: the one child of it that loops.
  QObject* turn = nullptr;
  for (QObject* child : arc->children()) {
    if (child->metaObject()->indexOfProperty("loops") >= 0) turn = child;
  }
  ASSERT_NE(turn, nullptr);
  QQuickItem* loading = item("loading");
  QQuickItem* page = item("page");
  struct Case {
    bool page, row, running;
  };
  for (const Case& c : {Case{true, true, true}, Case{true, false, false}, Case{false, true, false}}) {
    page->setVisible(c.page);
    loading->setVisible(c.row);
    EXPECT_EQ(turn->property("running").toBool(), c.running) << "page " << c.page << ", row " << c.row;
  }
  widget.reset();
}

TEST_F(DesignControls, ReduceMotionFollowsTheDesktopWhileTheProgramRuns) {
  GSettingsSchema* schema =
      g_settings_schema_source_lookup(g_settings_schema_source_get_default(), "org.gnome.desktop.interface", TRUE);
  if (schema == nullptr) GTEST_SKIP() << "the GNOME interface schema is not installed";
  g_settings_schema_unref(schema);
  // The desktop's settings, in this process's memory backend.
  std::unique_ptr<GSettings, void (*)(gpointer)> desktop(g_settings_new("org.gnome.desktop.interface"),
                                                         g_object_unref);
  g_settings_set_boolean(desktop.get(), "enable-animations", TRUE);
  show(QStringLiteral("Text { objectName: 'probe'; text: NativeMotion.reduceMotion ? 'reduced' : 'full' }"));
  QQuickItem* probe = item("probe");
  ASSERT_EQ(read(probe, "text").toString(), QStringLiteral("full"));
  struct Step {
    gboolean animations;
    const char* shown;
  };
  for (const Step& step : {Step{FALSE, "reduced"}, Step{TRUE, "full"}, Step{FALSE, "reduced"}}) {
    g_settings_set_boolean(desktop.get(), "enable-animations", step.animations);
    EXPECT_TRUE(pump([&] { return read(probe, "text").toString() == QLatin1String(step.shown); }))
        << "enable-animations " << step.animations;
  }
  widget.reset();
  g_settings_set_boolean(desktop.get(), "enable-animations", TRUE);
}

TEST_F(DesignControls, ASectionsDetailAndTrailingCountUpUnlessMotionIsReduced) {
  ManualAnimationClock clock;
  clock.install();
  show(QStringLiteral(
      "BrannockSection { objectName: 'section'; x: 20; y: 20; width: 420; title: 'Memories'\n"
      " detail: '9 items'; trailing: '9 of 12' }"));
  auto* motion = widget->engine()->singletonInstance<QmlNativeMotion*>(
      qmlTypeId("Kelwick.Design", 1, 0, "NativeMotion"));
  ASSERT_NE(motion, nullptr);
  QQuickItem* section = item("section");
  // The place of a glyph while the text moves: the incoming or outgoing
  // glyph with that text.
  std::function<QQuickItem*(QQuickItem*, const char*, const QString&)> glyph =
      [&](QQuickItem* in, const char* side, const QString& text) -> QQuickItem* {
    if (in->objectName() == QLatin1String(side) && read(in, "text").toString() == text) return in;
    for (QQuickItem* child : in->childItems()) {
      if (QQuickItem* found = glyph(child, side, text)) return found;
    }
    return nullptr;
  };
  struct Case {
    const char* field;
    const char* view;
  };
  const Case cases[] = {{"detail", "detail"}, {"trailing", "trailingText"}};
  auto count = [&](const char* from, const char* to) {
    for (const Case& c : cases) {
      section->setProperty(c.field, read(section, c.field).toString().replace(QLatin1String(from), QLatin1String(to)));
    }
  };
  motion->setReduceMotion(false);
  count("9 ", "10 ");
  // An animation runs from the clock's first tick after it starts.
  clock.advanceTo(0);
  clock.advanceTo(1);
  clock.advanceTo(100);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    QQuickItem* view = item(c.view);
    ASSERT_TRUE(read(view, "moving").toBool()) << "halfway through the data motion's 0.22 s";
    QQuickItem* zero = glyph(view, "incoming", QStringLiteral("0"));
    QQuickItem* nine = glyph(view, "outgoing", QStringLiteral("9"));
    QQuickItem* one = glyph(view, "incoming", QStringLiteral("1"));
    ASSERT_TRUE(zero && nine && one);
    EXPECT_GT(zero->y(), 0) << "the new units digit rises from below";
    EXPECT_LT(zero->y(), zero->height());
    EXPECT_LT(nine->y(), 0) << "the old one leaves at the top";
    EXPECT_GT(one->y(), 0) << "the new tens digit rolls in too";
    QQuickItem* space = glyph(view, "incoming", QStringLiteral(" "));
    ASSERT_NE(space, nullptr);
    EXPECT_EQ(space->y(), 0) << "the unchanged rest stays still";
    EXPECT_EQ(space->opacity(), 1);
  }
  clock.advanceTo(300);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    QQuickItem* view = item(c.view);
    EXPECT_FALSE(read(view, "moving").toBool());
    QQuickItem* label = view->findChild<QQuickItem*>(QStringLiteral("numericLabel"));
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isVisible());
    EXPECT_TRUE(read(label, "text").toString().startsWith(QStringLiteral("10 ")));
  }

  motion->setReduceMotion(true);
  count("10 ", "11 ");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    QQuickItem* view = item(c.view);
    EXPECT_FALSE(read(view, "moving").toBool()) << "no animation at all";
    EXPECT_TRUE(read(view->findChild<QQuickItem*>(QStringLiteral("numericLabel")), "text")
                    .toString()
                    .startsWith(QStringLiteral("11 ")));
  }
  widget.reset();
  clock.uninstall();
}

TEST_F(DesignControls, AssistiveTechnologiesHearNamesRolesAndValues) {
  QAccessible::setActive(true);
  show(QStringLiteral(
      "ColumnLayout { x: 20; y: 10; width: 420\n"
      " BrannockDisclosure { objectName: 'group'; Layout.fillWidth: true; title: 'Advanced' }\n"
      " BrannockSettingsToggle { objectName: 'toggle'; title: 'Start at login'; checked: true }\n"
      " BrannockValuePicker { objectName: 'picker'; title: 'Voice'; selection: 'warm'\n"
      "  options: [{ value: 'warm', label: 'Warm' }] }\n"
      " BrannockSegmentedControl { objectName: 'period'; label: 'Period'; identifierPrefix: 'p'; selection: 'day'\n"
      "  options: [{ id: 'day', title: 'Day' }, { id: 'week', title: 'Week' }] } }"),
       {480, 400});
  auto describe = [](QQuickItem* of) { return QAccessible::queryAccessibleInterface(of); };
  QAccessibleInterface* header = describe(item("group-header"));
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->text(QAccessible::Name), QStringLiteral("Advanced"));
  EXPECT_EQ(header->text(QAccessible::Description), QStringLiteral("Collapse")) << "the catalog's text for a closed group";
  item("group")->setProperty("expanded", true);
  EXPECT_EQ(header->text(QAccessible::Description), QStringLiteral("Expand"));

  QAccessibleInterface* toggle = describe(item("toggle"));
  ASSERT_NE(toggle, nullptr);
  EXPECT_EQ(toggle->role(), QAccessible::CheckBox) << "announced as a switch, not a button";
  EXPECT_EQ(toggle->text(QAccessible::Name), QStringLiteral("Start at login"));
  EXPECT_TRUE(toggle->state().checked);

  QAccessibleInterface* picker = describe(item("picker"));
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->text(QAccessible::Name), QStringLiteral("Voice"));
  EXPECT_EQ(picker->text(QAccessible::Description), QStringLiteral("Warm"));

  QAccessibleInterface* period = describe(item("period"));
  ASSERT_NE(period, nullptr);
  EXPECT_EQ(period->text(QAccessible::Name), QStringLiteral("Period"));
  EXPECT_TRUE(describe(item("p-day"))->state().selected);
  EXPECT_FALSE(describe(item("p-week"))->state().selected);
}

// A screen reader presses a button through its press action: it is the
// button's click, and a disabled button ignores it.
TEST_F(DesignControls, AnAssistivePressClicksAnEnabledActionButtonOnly) {
  QAccessible::setActive(true);
  show(QStringLiteral(
      "property int clicks: 0\n"
      "ColumnLayout { x: 20; y: 20\n"
      " BrannockActionButton { objectName: 'on'; text: 'Come on in'; onClicked: root.clicks++ }\n"
      " BrannockActionButton { objectName: 'off'; text: 'Off'; enabled: false; onClicked: root.clicks += 10 } }"));
  for (const char* name : {"on", "off"}) {
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(item(name));
    ASSERT_NE(button, nullptr) << name;
    QAccessibleActionInterface* actions = button->actionInterface();
    ASSERT_NE(actions, nullptr) << name;
    actions->doAction(QAccessibleActionInterface::pressAction());
  }
  EXPECT_EQ(read(widget->rootObject(), "clicks").toInt(), 1);
}

// Every symbol the pages name draws its own picture: none falls back to the
// plain circle an unknown name gets, and no two look alike.
TEST_F(DesignControls, EachSymbolDrawsItsOwnPictureAndAnUnknownNameACircle) {
  const std::vector<QString> names{
      QStringLiteral("chevron.right"), QStringLiteral("chevron.down"),    QStringLiteral("chevron.up.chevron.down"),
      QStringLiteral("progress"),      QStringLiteral("checkmark"),       QStringLiteral("list.bullet"),
      QStringLiteral("eye"),           QStringLiteral("info.circle"),     QStringLiteral("exclamationmark.circle"),
      QStringLiteral("play.fill"),     QStringLiteral("no.such.symbol")};
  constexpr int cell = 40;
  QString body = QStringLiteral("Rectangle { anchors.fill: parent; color: 'white' }\n");
  for (std::size_t i = 0; i < names.size(); ++i) {
    body += QStringLiteral("BrannockSymbol { x: %1; y: 8; size: 32; color: 'black'; name: '%2' }\n")
                .arg(static_cast<int>(i) * cell + 4)
                .arg(names[i]);
  }
  show(body, {static_cast<int>(names.size()) * cell, 48});
  const qreal scale = widget->devicePixelRatioF();
  // One cell of the window, as a mask of the pixels that hold ink.
  const auto mask = [&](const QImage& frame, std::size_t i) {
    const QImage cut = frame.copy(QRectF(static_cast<int>(i) * cell * scale, 0, cell * scale, 48 * scale).toRect());
    std::vector<bool> ink;
    for (int y = 0; y < cut.height(); ++y) {
      for (int x = 0; x < cut.width(); ++x) ink.push_back(qGray(cut.pixel(x, y)) < 128);
    }
    return ink;
  };
  std::vector<std::vector<bool>> drawn;
  // The canvases paint on a later frame than the one that shows them.
  ASSERT_TRUE(pump([&] {
    const QImage frame = widget->grabFramebuffer();
    drawn.clear();
    for (std::size_t i = 0; i < names.size(); ++i) drawn.push_back(mask(frame, i));
    return std::all_of(drawn.begin(), drawn.end(),
                       [](const std::vector<bool>& ink) { return std::count(ink.begin(), ink.end(), true) > 20; });
  })) << "a symbol drew nothing";
  for (std::size_t i = 0; i < names.size(); ++i) {
    for (std::size_t j = i + 1; j < names.size(); ++j) {
      const auto differing = std::inner_product(drawn[i].begin(), drawn[i].end(), drawn[j].begin(), std::size_t{0},
                                                std::plus<>(), std::not_equal_to<>());
      EXPECT_GT(differing, 10U) << names[i].toStdString() << " looks like " << names[j].toStdString();
    }
  }
}

TEST_F(DesignControls, ACardInsideAContinuousSurfaceDropsItsFrameForAHairline) {
  show(QStringLiteral(
      "BrannockCard { objectName: 'plain'; x: 20; y: 20; width: 200; Text { text: 'a' } }\n"
      "Item { x: 20; y: 120; width: 200; height: 100; BrannockSurfaces.continuous: true\n"
      " Column { width: 200; BrannockCard { objectName: 'inside'; width: 200; Text { text: 'b' } } } }"));
  struct Case {
    const char* card;
    bool continuous;
    qreal margin;
  };
  for (const Case& c : {Case{"plain", false, 16}, Case{"inside", true, 0}}) {
    QQuickItem* card = item(c.card);
    EXPECT_EQ(read(card, "continuous").toBool(), c.continuous) << c.card;
    EXPECT_EQ(read(card, "margin").toReal(), c.margin) << c.card;
    auto* surface = card->findChild<QQuickItem*>(QStringLiteral("cardSurface"));
    auto* hairline = card->findChild<QQuickItem*>(QStringLiteral("hairline"));
    ASSERT_TRUE(surface && hairline);
    EXPECT_EQ(read(surface, "fillColor").value<QColor>().alpha() == 0, c.continuous) << c.card;
    EXPECT_EQ(read(surface, "strokeColor").value<QColor>().alpha() == 0, c.continuous) << c.card;
    EXPECT_EQ(read(surface, "radius").toReal(), c.continuous ? 0 : 12) << c.card;
    EXPECT_EQ(hairline->isVisible(), c.continuous) << c.card;
    if (c.continuous) {
      EXPECT_EQ(hairline->y(), card->height() - 1 + 12) << "12 points below the bottom edge";
    }
  }
}

}  // namespace
}  // namespace kw
