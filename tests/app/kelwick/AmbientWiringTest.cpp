// The character stage's callbacks in the running program, in process on
// Qt's offscreen platform: ambient deliveries handed over by the store play
// on the character through the speech output and the bubble, quiet and
// read-aloud follow their rules, and the badge and review doors reach their
// owners. The speech output of this build shows text only, so a line takes
// as long as reading it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>

#include "app/kelwick/NativeAppDelegate.h"
#include "app/kelwick/NativeAppMenu.h"
#include "app/kelwick/NativeAppStage.h"
#include "app/kelwick/NativeWorkbenchWindow.h"
#include "platform/fake/FakeAppActivation.h"
#include "store/NativeStore.h"
#include "support/json/JSON.h"
#include "support/localization/Localization.h"
#include "tests/app/kelwick/testing/DelegateTesting.h"
#include "tests/support/files/TemporaryFolder.h"
#include "ui/pet/PetWindow.h"
#include "ui/qt/QtMainExecutor.h"
#include "ui/surface/PetContainer.h"

namespace kw {
namespace {

QApplication& application() {
  static int argc = 1;
  static char name[] = "kw_kelwick_ambient_tests";
  static char* argv[] = {name, nullptr};
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QApplication* shared = new QApplication(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  return *shared;
}

// A player that only counts the badges shown for its waiting delivery.
class CountingPlayer final : public NativeAmbientDelivery {
 public:
  int attentionShown = 0;
  Task<void> approve(std::string) override { co_return; }
  void cancelCandidate(const std::string&) override {}
  Task<void> poll(bool) override { co_return; }
  Task<JSONValue> requestComment(std::string) override { co_return JSONValue(); }
  void interruptForUserChat() override {}
  void quietBegan() override {}
  void stop() override {}
  bool playing() const override { return false; }
  void markAttentionDisplayed() override { ++attentionShown; }
};

BackendDelivery delivery(const std::string& text) {
  BackendDelivery made;
  made.candidateId = "cand_1";
  made.deliveryId = "dlv_1";
  made.kind = "proactive";
  made.mode = "observation";
  made.text = text;
  return made;
}

// The hook object as the store sees it: a wait hosted by the editor, which
// defers while its host is the application in front.
class EditorWaitHooks final : public NativeAgentHooks {
 public:
  static constexpr const char* host = "code.desktop";
  mutable std::vector<std::optional<std::string>> frontmostAsked;

  void setEnabled(bool) override {}
  Task<void> setWaitNotificationsEnabled(bool) override { co_return; }
  Task<void> flushWaits() override { co_return; }
  Task<void> start() override { co_return; }
  void stop() override {}
  JSONValue publicSettings() const override { return JSONValue::object({}); }
  JSONValue status() const override { return JSONValue::object({}); }
  void repairHooks() override {}
  void rotateToken(const std::string&) override {}
  Task<JSONValue> setWorkspace(std::string, std::string) override { co_return JSONValue::object({}); }
  WaitPresentation waitPresentation(const std::vector<std::string>&,
                                    const std::optional<std::string>& frontmost) const override {
    frontmostAsked.push_back(frontmost);
    if (frontmost == host) return HostFrontmost{};
    return Present{std::string(host)};
  }
};

class AmbientWiring : public ::testing::Test {
 protected:
  void SetUp() override {
    NativeLocalization::setLanguage("en-US");
    testing::copyPetBodyRules(KW_RESOURCES_DIR, presentation);
    NativeAppDelegate::Options options;
    options.arguments = {"kelwick"};
    options.appActivation = activation;
    options.showAlert = [](const std::string& message, const std::string& informative) {
      ADD_FAILURE() << message << " | " << informative;
    };
    delegate = std::make_unique<NativeAppDelegate>(testing::delegateInputs(folder.path() / "profile", presentation),
                                                   std::move(options), executor);
    QTimer::singleShot(0, [this] { delegate->applicationDidFinishLaunching(); });
    pump([this] { return delegate->startupTask() && delegate->startupTask()->isDone(); });
    ASSERT_TRUE(delegate->stage());
    // Nothing is bound: the workbench came forward; the character stands
    // alone on the desktop.
    delegate->workspace()->hide();
    delegate->setPetVisible(true, false);
    ASSERT_TRUE(delegate->pet()->isVisible());
  }

  void TearDown() override {
    if (!delegate) return;
    delegate->requestTermination();
    pump([this] { return delegate->quitController().finished(); });
  }

  void pump(const std::function<bool()>& until) { testing::pumpEvents(until, 20000); }

  // The store hands a delivery to the character; `started` counts the
  // player's still-current test.
  TaskHandle<std::string> play(BackendDelivery line) {
    return spawn(executor, delegate->store()->onAmbientPlayback(std::move(line), [this] {
      ++started;
      return true;
    }));
  }

  NativeAppStage& stage() { return *delegate->stage(); }
  QWidget& bubble() { return stage().panels().bubble; }
  NativeBubbleModel& model() { return stage().bubbleModel(); }
  bool shows(const std::string& text) { return bubble().isVisible() && model().mainText() == text; }

  // Before the executor, which belongs to the application's thread.
  QApplication& app = application();
  testing::TemporaryFolder folder;
  const std::filesystem::path presentation = folder.path() / "resources";
  QtMainExecutor executor;
  std::shared_ptr<platform::FakeAppActivation> activation = std::make_shared<platform::FakeAppActivation>();
  std::unique_ptr<NativeAppDelegate> delegate;
  int started = 0;
};

TEST_F(AmbientWiring, ADeliveryIsSpokenAndShownThenAnswersPlayedOnceItsBubbleHides) {
  const std::string text = "The build went green while you were away.";
  TaskHandle<std::string> playing = play(delivery(text));
  pump([&] { return shows(text); });
  ASSERT_TRUE(shows(text));
  EXPECT_EQ(started, 1);
  EXPECT_TRUE(delegate->ambientPlayback()->playing());

  // The speech completes and the bubble is held: the playback lasts until
  // the bubble goes, and a second line meanwhile is refused.
  pump([&] { return !stage().speech().speaking(); });
  EXPECT_TRUE(bubble().isVisible());
  EXPECT_FALSE(playing.isDone());
  TaskHandle<std::string> second = play(delivery("Another thing."));
  pump([&] { return second.isDone(); });
  EXPECT_EQ(second.get(), "rejected");

  pump([&] { return playing.isDone(); });
  ASSERT_TRUE(playing.isDone());
  EXPECT_EQ(playing.get(), "played");
  EXPECT_FALSE(bubble().isVisible());
  EXPECT_FALSE(delegate->ambientPlayback()->playing());
  EXPECT_EQ(started, 1);
}

// The frontmost application reaches the wait as a desktop-file id, the
// kind of id a wait's host is, and the bubble's agent button brings the
// host forward through the desktop.
TEST_F(AmbientWiring, AnAgentWaitDefersWhileItsHostIsInFrontAndItsButtonBringsTheHostForward) {
  auto hooks = std::make_shared<EditorWaitHooks>();
  delegate->store()->agentHooks = hooks;
  activation->windowIDs = {{1, "org.gnome.Terminal.desktop"}, {2, EditorWaitHooks::host}};
  activation->running = {EditorWaitHooks::host};
  const std::string text = "Codex asks to run the tests in ledger.";
  BackendDelivery line = delivery(text);
  line.mode = "agent_waiting";
  line.agentWait = BackendAgentWait{{"wait_1"}, std::numeric_limits<std::int64_t>::max()};

  activation->activeWindow = 2;
  TaskHandle<std::string> deferred = play(line);
  pump([&] { return deferred.isDone(); });
  ASSERT_TRUE(deferred.isDone());
  EXPECT_EQ(deferred.get(), "deferred");
  ASSERT_FALSE(hooks->frontmostAsked.empty());
  EXPECT_EQ(hooks->frontmostAsked.back(), std::optional<std::string>(EditorWaitHooks::host));

  activation->activeWindow = 1;
  TaskHandle<std::string> playing = play(line);
  pump([&] { return shows(text); });
  ASSERT_TRUE(shows(text));
  EXPECT_EQ(model().agentHostApp(), std::optional<std::string>(EditorWaitHooks::host));
  ASSERT_TRUE(model().onOpenAgent);
  model().onOpenAgent();
  EXPECT_EQ(activation->activated, std::vector<std::string>{EditorWaitHooks::host});
  EXPECT_TRUE(activation->launched.empty());
  stage().speech().stop();
  pump([&] { return playing.isDone(); });
}

TEST_F(AmbientWiring, StoppingTheSpeechCancelsTheDeliveryAndHidesItsBubble) {
  const std::string text = "A long line about the afternoon, still being read out when it is stopped.";
  TaskHandle<std::string> playing = play(delivery(text));
  pump([&] { return bubble().isVisible() && stage().speech().speaking(); });
  ASSERT_TRUE(stage().speech().speaking());

  stage().speech().stop();
  pump([&] { return playing.isDone(); });
  ASSERT_TRUE(playing.isDone());
  EXPECT_EQ(playing.get(), "cancelled");
  EXPECT_FALSE(bubble().isVisible());
  EXPECT_TRUE(model().spokenText.empty());
  EXPECT_FALSE(delegate->ambientPlayback()->playing());
}

// Quiet stops what the character says; only an ordinary reply keeps its
// words on screen, as a held notice. A quiet reason stays for a while once
// it clears, so each case starts afresh.
class QuietWiring : public AmbientWiring {
 protected:
  const std::string text = "Here is what I found in the notes from this morning, one line at a time.";

  // Turns quiet on while the line is typed out.
  void quietWhileSpeaking() {
    pump([&] {
      return stage().speech().speaking() && !model().mainText().empty() && text.starts_with(model().mainText());
    });
    ASSERT_TRUE(stage().speech().speaking());
    delegate->store()->updateQuietSignals({"fullscreen"});
    ASSERT_TRUE(delegate->store()->quietState().get().isQuiet());
    EXPECT_FALSE(stage().speech().speaking());
  }
};

TEST_F(QuietWiring, AnAmbientLineIsCancelledWithoutANotice) {
  TaskHandle<std::string> playing = play(delivery(text));
  quietWhileSpeaking();
  pump([&] { return playing.isDone(); });
  ASSERT_TRUE(playing.isDone());
  EXPECT_EQ(playing.get(), "cancelled");
  EXPECT_FALSE(bubble().isVisible());
}

TEST_F(QuietWiring, AChatReplyKeepsItsWordsInAHeldNotice) {
  delegate->store()->onChatEvent(parseJSON(R"({"type":"done","id":"op_1","text":")" + text + R"("})"));
  quietWhileSpeaking();
  EXPECT_TRUE(bubble().isVisible());
  EXPECT_EQ(model().mainText(), text);
  EXPECT_TRUE(stage().bubble().holding());
}

TEST_F(AmbientWiring, AReadAloudSpeaksOnlyWhileTheChatShowsAndNothingRecords) {
  NativeStore& store = *delegate->store();
  store.setChatSurface("workspace", true);
  store.navigation.showBrannock();
  ASSERT_TRUE(store.brannockVisible());
  const std::string text = "The reply the user asked to hear.";

  store.recording.set(true);
  store.onReadChatText(text);
  EXPECT_FALSE(stage().speech().speaking());
  EXPECT_TRUE(model().spokenText.empty());

  store.recording.set(false);
  store.onReadChatText(text);
  EXPECT_TRUE(stage().speech().speaking());
  EXPECT_EQ(model().spokenText, text);
  pump([&] { return shows(text); });
  EXPECT_TRUE(shows(text));
  stage().speech().stop();
}

TEST_F(AmbientWiring, TheAttentionBadgeIsReportedToThePlayerAndReviewDoorsOpenTheReview) {
  NativeStore& store = *delegate->store();
  auto player = std::make_shared<CountingPlayer>();
  store.ambientDelivery = player;
  store.snapshot.set(parseJSON(R"({"proactiveAttention":{"id":"cand_9"}})"));
  stage().pet().syncAttention();
  EXPECT_TRUE(stage().pet().awaitingAttention);
  EXPECT_EQ(player->attentionShown, 1);
  stage().pet().syncAttention();
  EXPECT_EQ(player->attentionShown, 1) << "a badge already up is not reported again";
  store.ambientDelivery = nullptr;

  const std::int64_t revision = store.reviewOpenRevision.get();
  ASSERT_TRUE(store.onOpenReview);
  store.onOpenReview();
  ASSERT_NE(delegate->menu()->reviewWindow(), nullptr);
  EXPECT_TRUE(delegate->menu()->reviewWindow()->isVisible());
  delegate->menu()->reviewWindow()->hide();
  ASSERT_TRUE(stage().container().onReview);
  stage().container().onReview();
  EXPECT_TRUE(delegate->menu()->reviewWindow()->isVisible());
  EXPECT_EQ(store.reviewOpenRevision.get(), revision + 2);
}

}  // namespace
}  // namespace kw
