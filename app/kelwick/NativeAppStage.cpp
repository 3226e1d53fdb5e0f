#include "app/kelwick/NativeAppStage.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QPointer>
#include <QWindow>
#include <cmath>
#include <map>

#include "app/kelwick/NativeAppStageX11.h"
#include "app/kelwick/NativeScreenPoints.h"
#include "app/kelwick/X11PanelOcclusion.h"
#include "app/kelwick/X11WindowState.h"
#include "app/shell/NativeWindowPolicy.h"
#include "app/surface/NativePetSurroundings.h"
#include "features/voice/NativeOndiSynthesizer.h"
#include "platform/linux/EspeakSystemVoice.h"
#include "platform/linux/PulseAudioOutput.h"
#include "platform/linux/X11InputState.h"
#include "platform/linux/X11WindowSource.h"
#include "services/NativeObservability.h"
#include "store/NativeStore.h"
#include "support/localization/Localization.h"
#include "support/localization/NativeLanguage.h"
#include "support/log/NativeRuntimeLog.h"
#include "ui/pet/NativePetView.h"
#include "ui/pet/PetWindow.h"
#include "ui/surface/NativeReplySuggestionsView.h"
#include "ui/surface/NativeSpeechBubble.h"
#include "ui/surface/PetContainer.h"
#include "ui/surface/SurfacePainting.h"

namespace kw {

namespace {

// The gap between the top of the character and its speech bubble.
constexpr double bubbleGap = 12;
// The bubble's size before its view has laid anything out.
constexpr double bubbleWidth = 208;
constexpr double bubbleHeight = 60;
// How far under the model's top the chip band begins, as a share of the
// model's height.
constexpr double chipBandHead = 0.47;

NativePoint onScreen(const QPoint& at) {
  return {static_cast<double>(at.x()), NativePetView::primaryScreenHeight() - at.y()};
}

std::vector<NativeRect> screenFrames() {
  std::vector<NativeRect> frames;
  for (const QScreen* screen : QGuiApplication::screens()) frames.push_back(fromQt(screen->availableGeometry()));
  return frames;
}

double uptime(const Executor& executor) { return secondsFromDuration(executor.now().time_since_epoch()); }

bool contains(const NativeRect& rect, double x, double y) {
  return x >= rect.x && x < rect.x + rect.width && y >= rect.y && y < rect.y + rect.height;
}

}  // namespace

// The central store as the character stage sees it.
class NativeAppStage::Store final : public NativePetStageStore, public NativeChatStageStore {
 public:
  explicit Store(NativeStore& store) : store_(store) {}

  const JSONValue& snapshot() const override { return store_.snapshot.get(); }
  const JSONValue& settings() const override { return store_.settings.get(); }
  std::int64_t dataGeneration() const override { return store_.dataGeneration().get(); }
  bool userAway() const override { return store_.userAway(); }
  bool isConnected() const override { return store_.isConnected.get(); }
  bool recording() const override { return store_.recording.get(); }
  std::optional<std::filesystem::path> activeProfileRoot() const override { return store_.activeProfileRoot; }
  Task<std::string> requestTouch(std::optional<JSONValue> destination) override {
    return store_.requestTouch(std::move(destination));
  }
  void recordTouch(const std::string& entry, const std::string& outcome) override {
    store_.recordTouch(entry, outcome);
  }
  void recordPetDoze(const std::string& state, const std::optional<std::string>& reason,
                     std::optional<double> seconds) override {
    store_.recordPetDoze(state, reason, seconds);
  }
  void recordPetInput(const std::string& name, const std::string& value, const std::string& source) override {
    store_.recordPetInput(name, value, source);
  }
  void noteBrannockInteraction() override { store_.noteBrannockInteraction(); }
  void logBodyEvent(NativePetBodyEvent event) override { store_.recordPetBodyEvent(std::move(event)); }
  // A body event of the renderer: its mode and stage become the log's.
  void record(const NativePetBodyEvent& event) { store_.recordRendererBodyEvent(event); }
  void logFailure(const std::string& level, const std::string& event, std::exception_ptr error,
                  const std::string& stage) override {
    NativeObservability::failure(*store_.diagnostics, level, event, error, stage);
  }
  Task<JSONValue> invoke(std::string name, JSONValue::Object params) override {
    return store_.invoke(std::move(name), std::move(params));
  }
  void capture(const std::string& event, JSONValue::Object properties) override {
    if (store_.hasAnalytics()) store_.analytics().capture(event, std::move(properties));
  }
  bool isQuiet() const override { return store_.quietState().get().isQuiet(); }
  bool brannockOnStage() const override { return store_.brannockOnStage(); }
  void setChatSurface(const std::string& surface, bool visible) override { store_.setChatSurface(surface, visible); }
  Task<void> patchSettings(JSONValue::Object patch) override { return store_.patchSettings(std::move(patch)); }
  void reportPetFirstShown() override {
    if (store_.hasAnalytics()) store_.analytics().petFirstShown(NativeProductAnalytics::processStartDate());
  }
  void markAttentionDisplayed() override {
    // Held: the player may be replaced while it journals.
    if (const std::shared_ptr<NativeAmbientDelivery> player = store_.ambientDelivery) player->markAttentionDisplayed();
  }
  bool foregroundNoticeDue() override { return store_.foregroundNoticeDue(); }
  void markForegroundNoticeShown() override { store_.markForegroundNoticeShown(); }
  bool isBusy() const override { return store_.isBusy.get(); }

  // --- The chat stage's ---
  void setSpeechText(const std::string& text) override { store_.setSpeechText(text); }
  bool spokenReplyActive() const override { return store_.spokenReply.text.get().has_value(); }
  void beginSpokenReply(const std::string& text) override { store_.beginSpokenReply(text); }
  void setSpokenReplyPart(bool aside, const std::string& text) override { store_.setSpokenReplyPart(aside, text); }
  void endSpokenReply() override { store_.endSpokenReply(); }
  Task<bool> sendChat(std::string text, std::string role, bool voice,
                      std::optional<ChatSubmit::Suggestion> suggestion) override {
    return store_.sendChat(std::move(text), std::move(role), voice, suggestion);
  }
  std::optional<NativeLateReplySuggestions::Read> replySuggestionsReader(const std::string& operationID) override {
    return store_.replySuggestionsReader(operationID);
  }
  std::function<bool()> sessionCurrent() override { return store_.sessionCurrent(); }
  void logOffer(JSONValue::Object record) override {
    store_.diagnostics->write("info", "client.quick_reply.offer", std::move(record));
  }

 private:
  NativeStore& store_;
};

// The character panel, its container, the bubble panel and the chip panel.
class NativeAppStage::Surface final : public NativePetStageSurface,
                                      public NativeBubbleSurface,
                                      public NativeReplyChipSurface {
 public:
  platform::WindowSource& windows() { return windows_; }
  Surface(NativeAppStage& stage)
      : stage_(stage), occlusion_(stage.panels_.pet, stage.executor_, [&stage] {
          if (stage.pet_) stage.pet_->updateRendererActivity();
        }) {}

  PetWindow& pet() const { return stage_.panels_.pet; }

  // Runs the character's hit test for the frame just drawn with the pointer
  // that frame read: asking the X server where the pointer is blocks on a
  // round trip, once per frame is enough.
  void hitTestFrame(NativePetStage& pet) {
    NativePetView* view = NativePetView::of(stage_.renderer_.view());
    framePointer_ = view != nullptr ? view->takeFramePointer() : std::nullopt;
    pet.pollHitTest();
    framePointer_.reset();
  }
  // The pointer in Qt's global coordinates.
  QPoint pointer() const {
    if (framePointer_) return *framePointer_;
    return QCursor::pos();
  }
  QWidget& bubble() const { return stage_.panels_.bubble; }
  QWidget& chips() const { return stage_.panels_.chips; }
  PetContainer& container() const { return *stage_.container_; }

  // --- The character panel ---
  bool petVisible() const override { return pet().isVisible(); }
  NativeRect petFrame() const override { return fromQt(pet().geometry()); }
  void setPetFrame(const NativeRect& frame) override {
    const QRect wanted = toQt(frame);
    if (pet().geometry() != wanted) pet().setGeometry(wanted);
  }
  std::vector<Screen> screens() const override {
    std::vector<Screen> result;
    // Asked afresh each time: a monitor may be defined anew under its name.
    const std::map<QString, std::int64_t> ids = randrDisplayIDs();
    for (const QScreen* screen : QGuiApplication::screens()) {
      const auto known = ids.find(screen->name());
      result.push_back({fromQt(screen->availableGeometry()),
                        known != ids.end() ? std::optional(known->second) : std::nullopt});
    }
    return result;
  }
  NativePoint mouseLocation() const override { return onScreen(pointer()); }
  NativeRect containerBounds() const override {
    return {0, 0, static_cast<double>(container().width()), static_cast<double>(container().height())};
  }
  NativeRect controlsFrame() const override { return container().controlsFrame(); }
  bool controlsHidden() const override { return container().controls->isHidden(); }
  std::optional<NativeRect> attentionBadgeFrame() const override {
    if (!container().attentionBadge->attentionVisible()) return std::nullopt;
    return SurfacePainting::fromQt(container().attentionBadge->discGeometry(), container().height());
  }
  bool dragging() const override { return container().dragging(); }
  bool suggestionsVisible() const override { return container().suggestionsVisible; }
  bool chipUnderPointer() const override {
    if (!chips().isVisible() || !stage_.chipsView_) return false;
    return stage_.chipsView_->containsChip(stage_.chipsView_->mapFromGlobal(pointer()).toPointF());
  }
  void updateHover(const NativePoint& point, bool inside, double now) override {
    container().updateHover(point, inside, now);
  }
  void setIgnoresMouseEvents(bool ignores) override {
    if (petIgnores_ == ignores) return;
    petIgnores_ = ignores;
    setInputPassThrough(&pet(), ignores);
  }
  void pollBubbleAndChips() override {
    updateBubbleMouse();
    if (bubble().isVisible()) positionBubble();
    if (chips().isVisible()) positionReplySuggestions();
  }
  void setPetShown(bool shown) override {
    if (shown) {
      if (!pet().isVisible()) {
        pet().show();
        addNetWmStates(&pet(), panelNetWmStates());
        if (level_ == 0) setKeptAbove(&pet(), false);
        // A new window takes every press until the first hit test.
        petIgnores_.reset();
      }
      pet().raise();
    } else {
      pet().hide();
    }
  }
  bool occluded() const override { return occlusion_.occluded(); }
  void hideControlsAndCaption() override {
    container().controls->hide();
    container().caption->hide();
  }
  void setAttentionBadgeVisible(bool visible) override {
    if (visible) container().positionAttentionBadge();
    container().attentionBadge->setAttentionVisible(visible);
  }
  void setWindowLevel(int level) override {
    if (level_ == level) return;
    level_ = level;
    for (QWidget* panel : {static_cast<QWidget*>(&pet()), &bubble(), &chips()}) setKeptAbove(panel, level > 0);
  }
  void configureHotkey(const JSONValue& settings) override { container().configureHotkey(settings, false); }
  void dismissSuggestions() override {
    if (container().onDismissSuggestions) container().onDismissSuggestions();
  }

  // --- The bubble panel ---
  void showBubblePanel() override {
    positionBubble();
    if (!bubble().isVisible()) {
      attachAbovePet(bubble());
      bubble().show();
      bubbleIgnores_.reset();
      setBubbleIgnores(true);
    }
    bubble().raise();
    container().speechVisible = true;
    refreshHover();
  }
  void hideBubblePanel() override {
    setBubbleIgnores(true);
    bubble().hide();
    container().speechVisible = false;
    refreshHover();
  }
  void positionBubble() override {
    QSize size(static_cast<int>(bubbleWidth), static_cast<int>(bubbleHeight));
    if (stage_.speechBubble_) {
      const QSize hint = stage_.speechBubble_->sizeHint();
      if (hint.isValid() && !hint.isEmpty()) size = hint;
    }
    const NativeRect panel = petFrame();
    const NativeRect model = stage_.renderer_.modelFrame();
    const double anchorMidX = panel.x + model.midX();
    const double anchorTop = panel.y + model.y + model.height;
    const NativeRect frame =
        NativeWindowPolicy::constrain({anchorMidX - size.width() / 2.0, anchorTop + bubbleGap,
                                       static_cast<double>(size.width()), static_cast<double>(size.height())},
                                      screenFrames());
    const QRect wanted = toQt(frame);
    if (bubble().geometry() != wanted) bubble().setGeometry(wanted);
    if (stage_.speechBubble_ && stage_.speechBubble_->geometry() != QRect(QPoint(0, 0), wanted.size())) {
      stage_.speechBubble_->setGeometry(QRect(QPoint(0, 0), wanted.size()));
    }
  }
  double lastHover() const override { return container().lastHover(); }

  // Where the user works: the centre of the frontmost other program's
  // window. The window list counts root pixels, flipped at the primary
  // screen's bottom; the answer goes back to root pixels, then to points.
  std::optional<NativePoint> workPoint() {
    const double bottom = primaryScreenBottomInRootPixels();
    const std::optional<NativePoint> flipped =
        NativePetSurroundings::workPoint(windows_, static_cast<std::int32_t>(::getpid()), bottom);
    if (!flipped) return std::nullopt;
    return fromRootPixels(flipped->x, bottom - flipped->y);
  }
  void hideChips() override {
    chipsMaximumSize_.reset();
    chips().hide();
    if (container().suggestionsVisible) {
      container().suggestionsVisible = false;
      container().refreshCopy(false, false);
    }
  }

  // The plain bubble takes the pointer only over its drawn body; a bubble
  // with buttons takes it everywhere.
  void updateBubbleMouse() {
    NativeBubbleModel& model = stage_.model_;
    if (bubble().isVisible() && model.opensChat()) {
      const QPoint local = bubble().mapFromGlobal(pointer());
      const NativeRect body = model.bubbleFrame;
      const bool inside = body.width > 0 && body.height > 0 && contains(body, local.x(), local.y());
      setBubbleIgnores(!inside);
      if (model.hovered() != inside) {
        model.setHovered(inside);
        bubble().setCursor(inside ? Qt::PointingHandCursor : Qt::ArrowCursor);
      }
      return;
    }
    if (bubble().isVisible()) setBubbleIgnores(false);
    if (model.hovered()) model.setHovered(false);
  }

  // --- The chip panel ---
  std::vector<std::string> layoutChips(const std::vector<ChatReplySuggestion>& suggestions) override {
    const NativeRect band = chipBand();
    stage_.chipsView_->configure(suggestions, QSizeF(band.width, band.height));
    chipsMaximumSize_ = std::pair(band.width, band.height);
    std::vector<std::string> moves;
    for (const ChatReplySuggestion& kept : stage_.chipsView_->suggestions()) {
      moves.emplace_back(ChatSubmit::rawValue(kept.move));
    }
    return moves;
  }
  void showChips() override {
    container().suggestionsVisible = true;
    container().refreshCopy(false, false);
    positionReplySuggestions();
    attachAbovePet(chips());
    chips().show();
    chips().raise();
    stage_.chipsView_->reveal();
  }
  void positionReplySuggestions() {
    const NativeRect band = chipBand();
    if (chipsMaximumSize_ != std::pair(band.width, band.height)) {
      stage_.chipsView_->configure(stage_.chat_->pendingReplySuggestions, QSizeF(band.width, band.height));
      chipsMaximumSize_ = std::pair(band.width, band.height);
      if (stage_.chipsView_->suggestions().empty()) {
        stage_.chat_->clearReplySuggestions("expired", "withdrawn");
        return;
      }
    }
    const QSizeF column = stage_.chipsView_->columnSize();
    NativeRect frame = NativeWindowPolicy::constrain(
        {band.midX() - column.width() / 2, band.y + band.height - column.height(), column.width(), column.height()},
        screenFrames());
    const double margin = NativeReplySuggestionLayout::shadowMargin();
    frame = {frame.x - margin, frame.y - margin, frame.width + 2 * margin, frame.height + 2 * margin};
    const QRect wanted = toQt(frame);
    if (chips().geometry() != wanted) chips().setGeometry(wanted);
    const QRect inside(QPoint(static_cast<int>(margin), static_cast<int>(margin)), column.toSize());
    if (stage_.chipsView_->geometry() != inside) stage_.chipsView_->setGeometry(inside);
  }

 private:
  // Under the character's head, as wide as its screen, down to the
  // controls.
  NativeRect chipBand() const {
    const NativeRect panel = petFrame();
    const std::optional<NativeRect> visible =
        NativeWindowPolicy::screen(panel, screenFrames()).value_or(screenFrames().empty() ? panel : screenFrames()[0]);
    const NativeRect model = stage_.renderer_.modelFrame();
    const NativeRect controls = controlsFrame();
    const double top = panel.y + model.y + model.height - chipBandHead * model.height;
    const double bottom = std::min(panel.y + controls.y, top);
    return {panel.x + controls.midX() - visible->width / 2, bottom, visible->width, top - bottom};
  }
  void attachAbovePet(QWidget& panel) {
    panel.winId();
    if (QWindow* window = panel.windowHandle()) window->setTransientParent(pet().windowHandle());
  }
  void setBubbleIgnores(bool ignores) {
    if (bubbleIgnores_ == ignores) return;
    bubbleIgnores_ = ignores;
    setInputPassThrough(&bubble(), ignores);
  }
  void refreshHover() {
    const NativePoint mouse = onScreen(pointer());
    const NativeRect panel = petFrame();
    container().updateHover({mouse.x - panel.x, mouse.y - panel.y}, false, uptime(stage_.executor_));
  }

  NativeAppStage& stage_;
  X11PanelOcclusion occlusion_;
  platform::X11WindowSource windows_;
  std::optional<QPoint> framePointer_;  // while a frame's hit test runs
  std::optional<bool> petIgnores_;
  std::optional<bool> bubbleIgnores_;
  std::optional<int> level_;
  std::optional<std::pair<double, double>> chipsMaximumSize_;
};

namespace {

// Presses and keys in the program's own windows: work polling speeds up,
// and a key press is input that ends the reply chips.
class InteractionMonitor final : public QObject {
 public:
  InteractionMonitor(NativeStore& store, NativeChatStage& chat) : store_(store), chat_(chat) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress || type == QEvent::KeyPress || type == QEvent::Wheel) {
      if (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()) {
        store_.resetWorkPolling();
        if (type == QEvent::KeyPress) chat_.clearReplySuggestions("expired", "input_started");
      }
    }
    return false;
  }

 private:
  NativeStore& store_;
  NativeChatStage& chat_;
};

}  // namespace

NativeAppStage::NativeAppStage(NativeStore& store, Executor& executor, NativePetRendering& renderer, Panels panels,
                               std::optional<NativePetPolicyRules> rules, Hooks hooks)
    : store_(store), executor_(executor), renderer_(renderer), panels_(panels), hooks_(std::move(hooks)) {
  try {
    input_ = std::make_unique<platform::X11InputState>();
  } catch (...) {
    // Without the X input extension the character neither dozes nor
    // watches typing.
  }
  NativeSpeech::Host host;
  host.isQuiet = [&store] { return store.quietState().get().isQuiet(); };
  host.showError = [&store](std::exception_ptr error) { store.showError(error, "voice"); };
  // The on-device voice exists where the runtime folder has a voice
  // library folder; it loads nothing before the first reply.
  if (!store.helpers.voiceLibraries.empty()) {
    synthesizer_ = std::make_shared<NativeOndiSynthesizer>(store.presentationRoot, store.helpers.voiceLibraries,
                                                           store.helpers.voiceLibraries / "voice-compat.json");
  }
  NativeSpeech::Playback playback{.voice = std::make_shared<platform::EspeakSystemVoice>(),
                                  .output = std::make_shared<platform::PulseAudioOutput>(),
                                  .placeholderSound = store.presentationRoot / "voices" / "placeholder.wav",
                                  .speechFolder = store.profileRoot / "speech",
                                  .worker = nullptr,
                                  .settings = [&store] { return store.settings.get(); },
                                  .language = [] { return NativeLocalization::language(); }};
  speech_ = std::make_unique<NativeSpeech>(executor, std::move(host), NativeSpeech::Helpers{synthesizer_},
                                           std::move(playback));
  speech_->onPlanSpeech = [&renderer](const std::vector<NativePetSpeechSegment>& segments, double audioDelay) {
    const std::optional<double> gap = renderer.speechPlanGap();
    renderer.planSpeech(segments, audioDelay, gap);
    return gap;
  };
  speech_->onCancelSpeech = [&renderer] { renderer.cancelSpeech(); };
  speech_->onLevel = [&renderer](float level) { renderer.setSpeechLevel(level); };
  speech_->onVoicePreviewStateChanged = [&store](const std::string& status) { store.voicePreviewStatus.set(status); };
  store.onVoicePreview = [this](const std::string& name, const std::string& text) {
    return speech_->voicePreview(name, text);
  };
  storeAdapter_ = std::make_unique<Store>(store);
  surface_ = std::make_unique<Surface>(*this);

  const QRect frame(QPoint(0, 0), panels_.pet.size());
  container_ = new PetContainer(frame, renderer, executor);
  panels_.pet.setContent(container_);
  speechBubble_ = new NativeSpeechBubble(model_, executor, NativeLanguage::shared(), &panels_.bubble);
  chipsView_ = new NativeReplySuggestionsView(executor, &panels_.chips);
  panels_.bubble.hide();
  panels_.chips.hide();

  std::optional<double> dozeOverride = NativePetStage::parseDozeOverride(std::getenv("KELWICK_DOZE_IDLE_SECONDS"));
  pet_ = std::make_unique<NativePetStage>(NativePetStage::Dependencies{.executor = executor,
                                                                       .store = *storeAdapter_,
                                                                       .surface = *surface_,
                                                                       .renderer = &renderer,
                                                                       .speech = speech_.get(),
                                                                       .input = input_.get(),
                                                                       .rules = std::move(rules),
                                                                       .dozeOverride = dozeOverride,
                                                                       .hour = [] {
                                                                         const std::time_t now = std::time(nullptr);
                                                                         std::tm local{};
                                                                         localtime_r(&now, &local);
                                                                         return local.tm_hour;
                                                                       }});
  bubble_ = std::make_unique<NativeBubbleStage>(executor, model_, *surface_);
  chat_ = std::make_unique<NativeChatStage>(NativeChatStage::Dependencies{.executor = executor,
                                                                          .pet = *pet_,
                                                                          .bubble = *bubble_,
                                                                          .model = model_,
                                                                          .store = *storeAdapter_,
                                                                          .chat = *storeAdapter_,
                                                                          .surface = *surface_,
                                                                          .chips = *surface_,
                                                                          .renderer = &renderer,
                                                                          .speech = speech_.get()});
  installCallbacks();
  pet_->startSurroundingsTimer();
  pet_->startBehaviorTimer(NativePetStage::longestBeat);
  pet_->startForegroundNoticeTimer();
}

NativeAppStage::~NativeAppStage() {
  stop();
  if (interactionMonitor_) QCoreApplication::instance()->removeEventFilter(interactionMonitor_.get());
  renderer_.setOnFrame(nullptr);
  renderer_.setOnError(nullptr);
  renderer_.setOnBodyEvent(nullptr);
  store_.onSettingsChanged = nullptr;
  store_.onChatEvent = nullptr;
  store_.onBrannockPresenceChanged = nullptr;
  store_.onCharacterChanged = nullptr;
  store_.onCharacterReaction = nullptr;
  store_.onVoicePreview = nullptr;
  store_.onQuietChanged = nullptr;
  chat_.reset();
  bubble_.reset();
  pet_.reset();
}

platform::WindowSource& NativeAppStage::windows() { return surface_->windows(); }

void NativeAppStage::stop() {
  if (pet_) pet_->stop();
  if (speech_) {
    speech_->stop();
    speech_->invalidateIdleTimer();
  }
  if (synthesizer_) synthesizer_->releaseIdleResources();
}

void NativeAppStage::installCallbacks() {
  NativePetStage& pet = *pet_;
  NativeChatStage& chat = *chat_;
  NativeBubbleStage& bubble = *bubble_;

  renderer_.setOnBodyEvent([this](const NativePetBodyEvent& event) { storeAdapter_->record(event); });
  renderer_.setOnFrame([this] { surface_->hitTestFrame(*pet_); });
  renderer_.setOnError([this](const std::string& message) { rendererFailed(message); });

  PetContainer& container = *container_;
  container.onTyping = [&chat] { chat.showTyping(); };
  container.onInputBegan = [&chat] { chat.clearReplySuggestions("expired", "input_started"); };
  container.onDismissSuggestions = [&chat] { chat.clearReplySuggestions("dismissed", "withdrawn"); };
  container.onWorkspace = [this] {
    if (hooks_.showWorkspace) hooks_.showWorkspace();
  };
  container.onTouchBegan = [&pet] { pet.touchBegan(); };
  container.onTap = [&pet] { pet.tap(); };
  container.onDoubleTap = [&pet] { pet.doubleTap(); };
  container.onDragBegan = [&pet] { pet.dragBegan(); };
  container.onDragEnded = [&pet] { pet.dragEnded(); };

  model_.onReply = [&chat] { chat.finishBondStageBubble(true); };
  model_.onDismiss = [&chat] { chat.finishBondStageBubble(false); };
  model_.onOpenChat = [&chat] { chat.openChatFromBubble(); };
  model_.onCapabilityOfferFailure = [this](std::exception_ptr error) { store_.showError(error, "build_windows"); };
  chipsView_->onSelect = [&chat](const ChatReplySuggestion& suggestion) { chat.selectReplySuggestion(suggestion); };

  bubble.canShow = [this] { return panels_.pet.isVisible() && !store_.userAway(); };
  chat.openChat = [this](std::optional<std::string> reveal) { openChat(std::move(reveal)); };
  chat.openComposer = [this] {
    store_.setWorkbenchTab(NativeWorkbenchTab::brannock);
    if (hooks_.showWorkspace) hooks_.showWorkspace();
    store_.chatInputFocusRequest.set(store_.chatInputFocusRequest.get() + 1);
  };
  pet.workPoint = [this] { return surface_->workPoint(); };
  pet.openPrivacySettings = [this] {
    if (hooks_.showPrivacySettings) hooks_.showPrivacySettings();
  };
  pet.updateQuickPanel = [this] {
    if (hooks_.updateQuickPanel) hooks_.updateQuickPanel();
  };
  container.onReview = [this] {
    if (hooks_.showReview) hooks_.showReview();
  };

  store_.onSettingsChanged = [&pet](const JSONValue& settings) { pet.apply(settings); };
  store_.onChatEvent = [&chat](const JSONValue& event) { chat.chatEvent(event); };
  store_.onBrannockPresenceChanged = [&pet] { pet.applyBrannockPresence(); };
  store_.onCharacterChanged = [&pet](const JSONValue& character) { pet.applyCharacter(character); };
  store_.onCharacterReaction = [&pet](const std::string& kind) { pet.playReaction(kind, false); };
  store_.onQuietChanged = [&chat] { chat.quietChanged(); };

  interactionMonitor_ = std::make_unique<InteractionMonitor>(store_, chat);
  QCoreApplication::instance()->installEventFilter(interactionMonitor_.get());

  // A changed screen moves the character back onto one, once the change has
  // settled; the bubble follows.
  QObject* context = interactionMonitor_.get();
  const auto screensChanged = [this, context] {
    executor_.post([this, alive = QPointer<QObject>(context)] {
      if (alive.isNull()) return;  // the stage has gone
      pet_->restorePetFrame();
      surface_->positionBubble();
    });
  };
  const auto watchScreen = [context, screensChanged](QScreen* screen) {
    QObject::connect(screen, &QScreen::availableGeometryChanged, context, screensChanged);
  };
  for (QScreen* screen : QGuiApplication::screens()) watchScreen(screen);
  auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  QObject::connect(application, &QGuiApplication::screenAdded, context, [watchScreen, screensChanged](QScreen* added) {
    watchScreen(added);
    screensChanged();
  });
  QObject::connect(application, &QGuiApplication::screenRemoved, context, screensChanged);
}

NativeAmbientPlayback::Stage NativeAppStage::ambientStage(std::function<bool()> stopping) {
  stopping_ = std::move(stopping);
  NativeAmbientPlayback::Stage stage;
  stage.stopping = [this] { return pet_->stopping || (stopping_ && stopping_()); };
  stage.petVisible = [this] { return panels_.pet.isVisible(); };
  stage.rendererFailed = [this] { return renderer_.rendererError().has_value(); };
  stage.endThinking = [this] {
    pet_->thinkingUntil.reset();
    renderer_.setThinking(false);
  };
  stage.clearCoax = [this] { pet_->clearCoax(); };
  stage.playPetBeat = [this](const std::string& beat) { pet_->playPetBeat(beat); };
  stage.applySpeechMood = [this](const std::optional<std::string>& mood) { pet_->applyPetSpeechMood(mood, "speech"); };
  // The bubble's input shape follows its model: a bubble with buttons takes
  // every press, a plain one only those on its body.
  stage.setBubbleIgnoresMouse = [this](bool) { surface_->updateBubbleMouse(); };
  stage.beginReplySuggestions = [this](const std::string& operationID, const BackendDelivery& delivery) {
    chat_->beginReplySuggestions(operationID, delivery);
  };
  return stage;
}

void NativeAppStage::connectAmbientPlayback(NativeAmbientPlayback& playback) {
  ambient_ = &playback;
  const auto playing = [this] { return ambient_->playing(); };
  chat_->ambientPlaying = playing;
  pet_->ambientPlaying = playing;
  chat_->finishPlayback = [this](std::optional<std::string> operationID) { ambient_->finishPlayback(operationID); };
  bubble_->finishAmbientPlayback = [this] { ambient_->bubbleHidden(); };
  // The outcome is settled before the bubble is held: a bond-stage line
  // ends its playback at once, any other when its bubble hides.
  speech_->onCompleted = [this](bool preview) {
    if (ambient_->playing()) ambient_->speechCompleted();
    chat_->speechCompleted(preview);
  };
  speech_->onStopped = [this] {
    ambient_->speechStopped();
    chat_->speechStopped();
  };
  // The stage's own lines (the foreground notice) play as ambient lines
  // that nothing but the program itself started.
  pet_->playAmbientText = [this](std::string text) -> Task<void> {
    auto line = ambient_->playText(std::move(text), std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                   [] { return true; });
    co_await line;
  };
}

void NativeAppStage::readChatText(const std::string& text) {
  if (pet_->stopping || (stopping_ && stopping_()) || !store_.brannockVisible() || store_.isBusy.get() ||
      store_.recording.get() || speech_->speaking() || (ambient_ && ambient_->playing())) {
    return;
  }
  chat_->clearReplySuggestions("expired", "input_started");
  if (speech_->speak(text, std::nullopt, std::nullopt, false, {})) model_.spokenText = text;
}

void NativeAppStage::rendererFailed(const std::string& message) {
  const std::string text = L("角色模型加载失败：%@", {message});
  store_.pendingErrorContext = std::pair(renderer_.rendererErrorCode().value_or("rig_load_failed"), "renderer");
  store_.setError(text);
  pet_->applyBrannockPresence();
}

void NativeAppStage::openChat(std::optional<std::string> reveal) {
  if (reveal) store_.navigation.setChatReveal(NativeChatReveal::make(*reveal));
  store_.navigation.showBrannock();
  store_.navigation.requestChatFocus();
  if (hooks_.showWorkspace) hooks_.showWorkspace();
}

}  // namespace kw
