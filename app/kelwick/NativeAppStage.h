#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "app/stage/NativeAmbientPlayback.h"
#include "app/stage/NativeBubbleStage.h"
#include "app/stage/NativeChatStage.h"
#include "app/stage/NativePetStage.h"
#include "app/surface/NativeBubbleModel.h"
#include "app/surface/NativePetPolicyRules.h"
#include "features/voice/NativeSpeech.h"
#include "features/voice/NativeSpeechSynthesizing.h"
#include "platform/InputState.h"
#include "platform/WindowSource.h"

class QObject;

namespace kw {

class PetContainer;
class PetWindow;
class NativeSpeechBubble;
class NativeReplySuggestionsView;
class Executor;
class NativeStore;

// The character stage in the running program: the container around the
// character view in the character panel, the speech bubble and the reply
// chips in their own panels, and the stage's rules connected to the store,
// the renderer and the speech output. Built by the delegate once its
// windows exist; main thread only.
class NativeAppStage {
 public:
  struct Panels {
    PetWindow& pet;
    QWidget& bubble;
    QWidget& chips;
  };
  struct Hooks {
    // The workbench comes forward.
    std::function<void()> showWorkspace;
    // The settings window on the records and privacy pane.
    std::function<void()> showPrivacySettings;
    // The review window comes forward.
    std::function<void()> showReview;
    // The quick panel shows the character's state afresh.
    std::function<void()> updateQuickPanel;
  };

  NativeAppStage(NativeStore& store, Executor& executor, NativePetRendering& renderer, Panels panels,
                 std::optional<NativePetPolicyRules> rules, Hooks hooks);
  ~NativeAppStage();
  NativeAppStage(const NativeAppStage&) = delete;
  NativeAppStage& operator=(const NativeAppStage&) = delete;

  NativePetStage& pet() { return *pet_; }
  NativeChatStage& chat() { return *chat_; }
  NativeBubbleStage& bubble() { return *bubble_; }
  NativeBubbleModel& bubbleModel() { return model_; }
  NativeSpeech& speech() { return *speech_; }
  PetContainer& container() { return *container_; }
  // The desktop's window list (the display Qt draws on), which the work
  // point and the quiet samples read.
  platform::WindowSource& windows();
  const Panels& panels() const { return panels_; }
  // The session's input times; none without the X input extension.
  const platform::InputState* input() const { return input_.get(); }

  // The quit began: the stage stops acting and its timers end.
  void stop();

  // The stage's part of playing ambient lines; `stopping` answers whether
  // the program is quitting.
  NativeAmbientPlayback::Stage ambientStage(std::function<bool()> stopping);
  // Ambient lines play through `playback` from now on: the speech output's
  // completion and stop, the bubble's hiding and the stage's own lines
  // reach it. The playback outlives the stage's use of it.
  void connectAmbientPlayback(NativeAmbientPlayback& playback);
  // Reads a chat text aloud, unless the program quits, the chat page is not
  // on screen, a command runs, the microphone records, the character speaks
  // or an ambient line plays.
  void readChatText(const std::string& text);

  class Store;
  class Surface;

 private:
  void installCallbacks();
  void recordBodyEvent(const NativePetBodyEvent& event);
  void rendererFailed(const std::string& message);
  void openChat(std::optional<std::string> reveal);

  NativeStore& store_;
  Executor& executor_;
  NativePetRendering& renderer_;
  Panels panels_;
  Hooks hooks_;
  NativeBubbleModel model_;
  std::unique_ptr<platform::InputState> input_;
  std::shared_ptr<NativeSpeechSynthesizing> synthesizer_;
  std::unique_ptr<NativeSpeech> speech_;
  std::unique_ptr<Store> storeAdapter_;
  std::unique_ptr<Surface> surface_;
  PetContainer* container_ = nullptr;                // owned by the character panel
  NativeSpeechBubble* speechBubble_ = nullptr;       // owned by the bubble panel
  NativeReplySuggestionsView* chipsView_ = nullptr;  // owned by the chip panel
  std::unique_ptr<NativePetStage> pet_;
  std::unique_ptr<NativeBubbleStage> bubble_;
  std::unique_ptr<NativeChatStage> chat_;
  std::unique_ptr<QObject> interactionMonitor_;
  NativeAmbientPlayback* ambient_ = nullptr;
  std::function<bool()> stopping_;
};

}  // namespace kw
