// The painted views of the character surface under Qt's offscreen
// platform, with their timers on a manual executor.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleHints>
#include <chrono>
#include <cstdlib>

#include "support/async/ManualExecutor.h"
#include "support/async/Sleep.h"
#include "support/json/JSON.h"
#include "support/json/JSONValue.h"
#include "support/localization/Localization.h"
#include "support/localization/NativeLanguage.h"
#include "tests/character/minimalrenderer/MinimalRenderer.h"
#include "ui/surface/NativeQuickPanelController.h"
#include "ui/surface/NativeReplySuggestionsView.h"
#include "ui/surface/NativeSpeechBubble.h"
#include "ui/surface/PetContainer.h"
#include "ui/surface/SurfacePainting.h"

namespace kw {

namespace {

using namespace std::chrono_literals;

class SurfaceViewsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "kw_ui_surface_tests";
    static char* argv[] = {name, nullptr};
    // Made once and never destroyed: Qt's own statics may be gone by the
    // time static objects are torn down at exit.
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
  }
  void SetUp() override {
    kw::NativeLocalization::setLanguage("en-US");
    SurfacePainting::setReduceMotionOverride(false);
  }
  void TearDown() override {
    kw::NativeLocalization::setLanguage("zh-CN");
    SurfacePainting::setReduceMotionOverride(std::nullopt);
  }

  kw::ManualExecutor executor;
};

// ---- the character's container ----

// A character in the middle of the panel with the controls' anchor under it.
struct PlacedRenderer : MinimalRenderer {
  PlacedRenderer() {
    frame = {75, 60, 200, 380};
    anchor = {175, 120};
  }
};

class PetContainerTest : public SurfaceViewsTest {
 protected:
  PlacedRenderer renderer;
  PetContainer container{QRect(0, 0, 350, 510), renderer, executor};

  // The middle of a capsule button, in the container's bottom-left points.
  NativePoint onButton(int index) const {
    const NativeRect capsule = container.controlsFrame();
    return {capsule.x + NativePetContainerRules::buttonFrame(index).midX(), capsule.y + 22};
  }
  std::string captionText() const { return container.caption->text().toStdString(); }
};

TEST_F(PetContainerTest, HoverShowsTheCapsuleAndCaptionThenLingers) {
  EXPECT_TRUE(container.controls->isHidden());
  container.updateHover({175, 300}, true, 10);
  EXPECT_FALSE(container.controls->isHidden());
  EXPECT_TRUE(container.caption->isHidden());  // the pointer is on the character, not the capsule

  container.updateHover(onButton(1), true, 10.05);
  EXPECT_FALSE(container.caption->isHidden());
  EXPECT_EQ(captionText(), "Type a message");
  container.updateHover(onButton(2), true, 10.06);
  EXPECT_EQ(captionText(), "Open the workspace");
  container.updateHover(onButton(0), true, 10.07);
  EXPECT_EQ(captionText(), "Hold to talk · Release to send");

  container.updateHover({600, 600}, false, 10.07 + 0.18);
  EXPECT_FALSE(container.controls->isHidden());
  container.updateHover({600, 600}, false, 10.07 + 0.181);
  EXPECT_TRUE(container.controls->isHidden());
  EXPECT_TRUE(container.caption->isHidden());
}

TEST_F(PetContainerTest, TheBubbleHidesTheControlsUnlessTheVoiceInputRuns) {
  container.speechVisible = true;
  container.updateHover({175, 300}, true, 10);
  EXPECT_TRUE(container.controls->isHidden());

  container.localize(true);
  container.updateHover({600, 600}, false, 50);
  EXPECT_FALSE(container.controls->isHidden());
  EXPECT_FALSE(container.caption->isHidden());
  EXPECT_EQ(captionText(), "Listening · Release to send");
  EXPECT_EQ(container.microphone->accessibleName().toStdString(), "Stop recording");
}

TEST_F(PetContainerTest, HotkeyGlyphReplacesTheMicrophoneSymbolWhileIdle) {
  const auto settings = kw::parseJSON(R"({"voiceHotkeyEnabled": true})");
  container.configureHotkey(settings, true);
  EXPECT_EQ(container.microphone->text().toStdString(), "Alt");
  EXPECT_EQ(container.microphone->iconName(), "");
  container.updateHover(onButton(0), true, 1);
  EXPECT_EQ(captionText(), "Hold Alt to talk · Release to send");

  container.localize(true);
  EXPECT_EQ(container.microphone->iconName(), "stop.fill");
  EXPECT_EQ(container.microphone->text().toStdString(), "");
  container.localize(false);
  container.transcribing = true;
  container.refreshCopy(false, false);
  EXPECT_EQ(container.microphone->iconName(), "ellipsis");

  container.transcribing = false;
  container.configureHotkey(settings, false);  // an edition without a global hotkey
  EXPECT_EQ(container.microphone->iconName(), "mic.fill");
  EXPECT_EQ(container.microphone->text().toStdString(), "");
}

TEST_F(PetContainerTest, VoiceButtonReportsPressAndReleaseOnce) {
  std::vector<bool> presses;
  int inputs = 0;
  container.onMicrophone = [&](bool pressed) { presses.push_back(pressed); };
  container.onInputBegan = [&] { ++inputs; };
  container.updateHover(onButton(0), true, 1);
  const QPointF middle(22, 22);
  QMouseEvent press(QEvent::MouseButtonPress, middle, container.microphone->mapToGlobal(middle), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, middle, container.microphone->mapToGlobal(middle), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(container.microphone, &press);
  QApplication::sendEvent(container.microphone, &press);  // already pressed: nothing
  // Held: the controls stay even with the bubble up and the pointer away.
  container.speechVisible = true;
  container.updateHover({600, 600}, false, 100);
  EXPECT_FALSE(container.controls->isHidden());
  QApplication::sendEvent(container.microphone, &release);
  EXPECT_EQ(presses, (std::vector<bool>{true, false}));
  EXPECT_EQ(inputs, 1);
}

TEST_F(PetContainerTest, BadgeShownAgainDuringItsFadeOutStaysVisible) {
  container.positionAttentionBadge();
  container.attentionBadge->setAttentionVisible(true);
  container.attentionBadge->setAttentionVisible(false);
  container.attentionBadge->setAttentionVisible(true);
  executor.advance(1s);
  EXPECT_FALSE(container.attentionBadge->isHidden());

  container.attentionBadge->setAttentionVisible(false);
  EXPECT_FALSE(container.attentionBadge->isHidden());  // still fading
  executor.advance(1s);
  EXPECT_TRUE(container.attentionBadge->isHidden());
}

TEST_F(PetContainerTest, BadgeSitsClampedAndNeverTakesAPress) {
  renderer.frame = {250, 300, 400, 400};  // far beyond the upper right
  container.positionAttentionBadge();
  container.attentionBadge->setAttentionVisible(true);
  // Bottom-left (317, 477, 30, 30) is Qt (317, 3).
  EXPECT_EQ(container.attentionBadge->discGeometry(), QRectF(317, 3, 30, 30));
  EXPECT_EQ(container.hitTest(QPointF(332, 18)), &container);
  EXPECT_EQ(container.hitTest(QPointF(400, 18)), nullptr);  // outside the panel
}

TEST_F(PetContainerTest, PressesBecomeTapsDoubleTapsAndDrags) {
  container.show();
  const QPoint start = container.pos();
  std::vector<std::string> events;
  container.onTap = [&] { events.push_back("tap"); };
  container.onDoubleTap = [&] { events.push_back("double"); };
  container.onDragBegan = [&] { events.push_back("drag"); };
  container.onDragEnded = [&] { events.push_back("dropped"); };
  auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, container.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(&container, &event);
  };
  const auto interval = std::chrono::milliseconds(QGuiApplication::styleHints()->mouseDoubleClickInterval());

  send(QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, {100, 100}, Qt::NoButton);
  executor.advance(interval);
  EXPECT_EQ(events, (std::vector<std::string>{"tap"}));

  events.clear();
  send(QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, {100, 100}, Qt::NoButton);
  send(QEvent::MouseButtonDblClick, {100, 100}, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, {100, 100}, Qt::NoButton);
  executor.advance(interval * 2);
  EXPECT_EQ(events, (std::vector<std::string>{"double"}));

  events.clear();
  const QPointF from(100, 100);
  const QPointF global = container.mapToGlobal(from);
  send(QEvent::MouseButtonPress, from, Qt::LeftButton);
  QMouseEvent move(QEvent::MouseMove, from + QPointF(30, 20), global + QPointF(30, 20), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(&container, &move);
  send(QEvent::MouseButtonRelease, from, Qt::NoButton);
  executor.advance(interval * 2);
  EXPECT_EQ(events, (std::vector<std::string>{"drag", "dropped"}));
  EXPECT_EQ(container.pos(), start + QPoint(30, 20));
}

// ---- the speech bubble ----

class SpeechBubbleTest : public SurfaceViewsTest {
 protected:
  NativeBubbleModel model;
  kw::NativeLanguage language;
  NativeSpeechBubble bubble{model, executor, language};

  void click(QPointF at) {
    QMouseEvent press(QEvent::MouseButtonPress, at, bubble.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, bubble.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&bubble, &press);
    QApplication::sendEvent(&bubble, &release);
  }
  QPointF bodyCentre() const { return bubble.bubbleLayout().body.center(); }
};

TEST_F(SpeechBubbleTest, OnlyAPlainBubbleOpensTheChatAndBrightens) {
  int opened = 0;
  model.onOpenChat = [&] { ++opened; };
  model.setMainText("Lunch soon?");
  model.setHovered(true);
  EXPECT_TRUE(bubble.brightened());
  click(bodyCentre());
  EXPECT_EQ(opened, 1);
  click(QPointF(2, 2));  // outside the body
  EXPECT_EQ(opened, 1);

  struct Attachment {
    const char* name;
    std::function<void()> attach;
  };
  const Attachment attachments[] = {
      {"offer",
       [&] {
         model.setCapabilityOffer(BackendCapabilityOffer{"screen", "o1"});
       }},
      {"agent host", [&] { model.setAgentHostApp("Terminal"); }},
      {"bond stage",
       [&] {
         model.setBondStage(BackendBondStage{10, 20, "familiar"});
       }},
  };
  for (const auto& attachment : attachments) {
    model.clearCapabilityOffer();
    model.setAgentHostApp(std::nullopt);
    model.setBondStage(std::nullopt);
    attachment.attach();
    click(bodyCentre());
    EXPECT_EQ(opened, 1) << attachment.name;
    EXPECT_FALSE(bubble.brightened()) << attachment.name;
  }
}

TEST_F(SpeechBubbleTest, OfferRowAnswersAndIsDisabledWhileBusy) {
  std::vector<bool> answers;
  model.answerOffer = [&](BackendCapabilityOffer, bool accepted) -> kw::Task<void> {
    answers.push_back(accepted);
    co_await kw::sleep(1s);
  };
  model.setMainText("Shall I look at your screen?");
  model.setCapabilityOffer(BackendCapabilityOffer{"screen", "o1"});
  ASSERT_FALSE(bubble.bubbleLayout().offerRow.isEmpty());
  EXPECT_EQ(bubble.acceptButton()->text().toStdString(), "Sure");
  EXPECT_EQ(bubble.declineButton()->text().toStdString(), "No thanks");
  EXPECT_EQ(bubble.acceptButton()->objectName().toStdString(), "native-capability-offer-accept");

  bubble.declineButton()->click();
  executor.runUntilIdle();
  EXPECT_FALSE(bubble.acceptButton()->isEnabled());
  EXPECT_FALSE(bubble.declineButton()->isEnabled());
  executor.advance(2s);
  EXPECT_EQ(answers, (std::vector<bool>{false}));
  EXPECT_TRUE(bubble.bubbleLayout().offerRow.isEmpty());  // answered: the row is gone
}

TEST_F(SpeechBubbleTest, BondBoxLineAndCaptionsFollowTheLanguage) {
  model.setMainText("We are getting closer.");
  model.setBondStage(BackendBondStage{12.9, -0.4, "familiar"});
  EXPECT_EQ(bubble.bondLine().toStdString(), "Bond 12 → 0 · Familiar");
  EXPECT_EQ(bubble.replyButton()->text().toStdString(), "Reply");
  EXPECT_EQ(bubble.dismissButton()->text().toStdString(), "Okay");
  model.setCapabilityOffer(BackendCapabilityOffer{"screen", "o1"});

  language.apply("ja-JP");
  EXPECT_EQ(bubble.bondLine().toStdString(), "関係 12 → 0 · 親しい");
  EXPECT_EQ(bubble.replyButton()->text().toStdString(), "返事する");
  EXPECT_EQ(bubble.acceptButton()->text().toStdString(), "いいよ");
}

TEST_F(SpeechBubbleTest, AsideRowOnlyWithAsideTextAndTheFrameIsPublished) {
  model.setMainText("Back to work.");
  const QRectF plain = bubble.bubbleLayout().body;
  EXPECT_TRUE(bubble.bubbleLayout().asideText.isEmpty());
  EXPECT_EQ(model.bubbleFrame, (NativeRect{plain.x(), plain.y(), plain.width(), plain.height()}));
  EXPECT_EQ(plain.width(), 208);

  model.setAsideText("(quietly)");
  EXPECT_FALSE(bubble.bubbleLayout().asideText.isEmpty());
  EXPECT_GT(bubble.bubbleLayout().body.height(), plain.height());
  model.setAsideText("");
  EXPECT_EQ(bubble.bubbleLayout().body, plain);
}

// ---- the reply chips ----

class ReplyChipsTest : public SurfaceViewsTest {
 protected:
  NativeReplySuggestionsView view{executor};

  static std::vector<kw::ChatReplySuggestion> suggestions(std::initializer_list<const char*> texts) {
    std::vector<kw::ChatReplySuggestion> list;
    for (const char* text : texts) list.push_back({text, {}, {}});
    return list;
  }
  QPointF chipCentre(std::size_t index) const { return QRectF(view.chips()[index]->geometry()).center(); }
};

TEST_F(ReplyChipsTest, SkippedSuggestionsLeaveConsecutiveChips) {
  std::vector<std::string> chosen;
  view.onSelect = [&](const kw::ChatReplySuggestion& suggestion) { chosen.push_back(suggestion.text); };
  view.configure(suggestions({"Sounds good", "Two\nlines", "Not now"}), QSizeF(400, 400));
  ASSERT_EQ(view.chips().size(), 2u);
  EXPECT_EQ(view.chipButtons()[1]->text().toStdString(), "Not now");
  view.chipButtons()[1]->click();
  EXPECT_EQ(chosen, (std::vector<std::string>{"Not now"}));
  EXPECT_EQ(view.width(), static_cast<int>(std::ceil(view.columnSize().width())) + 32);
  EXPECT_EQ(view.height(), static_cast<int>(std::ceil(view.columnSize().height())) + 32);

  view.configure(suggestions({"Sounds good", "Not now"}), QSizeF(400, 91));
  EXPECT_TRUE(view.chips().empty());
  EXPECT_EQ(view.size(), QSize(0, 0));
}

TEST_F(ReplyChipsTest, RevealStaggersAndOnlyRevealedChipsTakePresses) {
  view.configure(suggestions({"Yes", "No", "Maybe"}), QSizeF(400, 400));
  EXPECT_TRUE(view.containsChip(chipCentre(2)));  // before a reveal every chip counts
  const QRectF laid = QRectF(view.chips()[0]->geometry());

  view.reveal();
  EXPECT_FALSE(view.containsChip(chipCentre(0)));
  executor.runUntilIdle();
  EXPECT_EQ(view.revealed(), 1u);
  EXPECT_TRUE(view.containsChip(chipCentre(0)));
  EXPECT_FALSE(view.containsChip(chipCentre(1)));
  EXPECT_EQ(view.hitTest(chipCentre(1)), nullptr);
  EXPECT_EQ(QRectF(view.chips()[0]->geometry()).top(), laid.top() + 8);  // slides up from 8 points below

  executor.advance(199ms);
  EXPECT_EQ(view.revealed(), 1u);
  executor.advance(1ms);
  EXPECT_EQ(view.revealed(), 2u);
  executor.advance(200ms);
  EXPECT_EQ(view.revealed(), 3u);
  // The 4-point gap between the first two chips, where they were laid out.
  const QPointF between(laid.center().x(), laid.bottom() + 2);
  EXPECT_FALSE(view.containsChip(between));
  EXPECT_FALSE(view.containsChip(QPointF(2, chipCentre(0).y())));  // beside the column
}

TEST_F(ReplyChipsTest, ReducedMotionFadesWithoutSliding) {
  SurfacePainting::setReduceMotionOverride(true);
  view.configure(suggestions({"Yes", "No"}), QSizeF(400, 400));
  const QRect laid = view.chips()[1]->geometry();
  view.reveal();
  executor.runUntilIdle();
  executor.advance(200ms);
  EXPECT_EQ(view.revealed(), 2u);
  EXPECT_EQ(view.chips()[1]->geometry(), laid);
}

// ---- the quick panel ----

class QuickPanelTest : public SurfaceViewsTest {
 protected:
  using Action = NativeQuickPanelAction;
  using Setting = NativeQuickPanelSetting;

  std::vector<std::string> log;
  NativeQuickPanelController panel{
      [this](Setting setting, bool on) {
        log.push_back(std::string(NativeQuickPanel::caseName(setting)) + (on ? " on" : " off"));
      },
      [this](Action action) {
        log.push_back(std::string(NativeQuickPanel::caseName(action)) + (panel.isShown() ? " open" : " closed"));
      }};

  void refresh(const char* settings, bool enabled = true, std::optional<std::string> stage = std::nullopt,
               NativeQuietState quiet = {}) {
    panel.update(kw::parseJSON(settings), kw::JSONValue(), true, stage, false, quiet, enabled);
  }
  void open() {
    if (!panel.isShown()) panel.toggleAt(QRect(600, 0, 24, 24));
  }
};

TEST_F(QuickPanelTest, StartsOffAndDisabled) {
  for (Setting setting : NativeQuickPanel::settings) {
    EXPECT_FALSE(panel.switchFor(setting)->isChecked());
    EXPECT_FALSE(panel.switchFor(setting)->isEnabled());
  }
  EXPECT_FALSE(panel.button(Action::stopSpeech)->isEnabled());
  EXPECT_EQ(panel.switchFor(Setting::recording)->objectName().toStdString(), "native-quick-panel-recording");
  EXPECT_EQ(panel.button(Action::stopSpeech)->objectName().toStdString(), "native-quick-panel-stopSpeech");
}

TEST_F(QuickPanelTest, WhichActionsCloseThePanelBeforeTheyRun) {
  refresh("{}");
  for (Action action : NativeQuickPanel::actions) {
    if (action == Action::stopSpeech) continue;  // disabled while nothing speaks
    open();
    panel.button(action)->click();
  }
  EXPECT_EQ(log, (std::vector<std::string>{"workspace closed", "settings closed", "quit closed",
                                           "recordingRecovery closed", "quiet open"}));
  log.clear();
  panel.actionClicked(9);  // no such action
  EXPECT_TRUE(log.empty());
}

TEST_F(QuickPanelTest, SwitchesReportTheirNewStateAndQuitKeyQuits) {
  refresh(R"({"debug": {"activitySamplingEnabled": true}})");
  open();
  panel.switchFor(Setting::recording)->click();
  panel.switchFor(Setting::visible)->click();
  QKeyEvent quitKey(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier);
  QApplication::sendEvent(panel.view(), &quitKey);
  EXPECT_EQ(log, (std::vector<std::string>{"recording off", "visible off", "quit closed"}));

  open();
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(panel.view(), &escape);
  EXPECT_FALSE(panel.isShown());
}

TEST_F(QuickPanelTest, StageLineAndStatusGrowThePanel) {
  refresh(R"({"debug": {"activitySamplingEnabled": false}})");
  open();
  const int plainHeight = panel.popup()->height();
  EXPECT_TRUE(panel.stageLabel()->isHidden());

  refresh(R"({"debug": {"activitySamplingEnabled": false}})", true, "Studio Mac");
  EXPECT_FALSE(panel.stageLabel()->isHidden());
  EXPECT_EQ(panel.stageLabel()->text().toStdString(), "Brannock is on Studio Mac");
  EXPECT_GT(panel.popup()->height(), plainHeight);

  refresh(R"({"debug": {"activitySamplingEnabled": false}})");
  EXPECT_TRUE(panel.stageLabel()->isHidden());
  EXPECT_EQ(panel.popup()->height(), plainHeight);

  // A status that needs two lines and the recovery button.
  refresh(R"({"debug": {"activitySamplingEnabled": true}})");
  EXPECT_FALSE(panel.button(Action::recordingRecovery)->isHidden());
  EXPECT_GT(panel.popup()->height(), plainHeight);
}

}  // namespace

}  // namespace kw
