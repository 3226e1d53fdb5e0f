#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>

#include "character/behaviour/NativePetBodyEvent.h"
#include "character/render/NativePetGeometry.h"
#include "support/async/Task.h"
#include "support/json/JSONValue.h"

namespace kw {

// What the character stage reads and asks of the central store. The
// application hands the store in through this; tests script it.
class NativePetStageStore {
 public:
  virtual ~NativePetStageStore();

  virtual const kw::JSONValue& snapshot() const = 0;
  virtual const kw::JSONValue& settings() const = 0;
  virtual std::int64_t dataGeneration() const = 0;
  virtual bool userAway() const = 0;
  virtual bool isConnected() const = 0;
  // The microphone records.
  virtual bool recording() const = 0;
  // The bound profile's folder of client files, once connected.
  virtual std::optional<std::filesystem::path> activeProfileRoot() const = 0;

  // Answers the backend's status of a summon (no destination) or a move.
  virtual kw::Task<std::string> requestTouch(std::optional<kw::JSONValue> destination) = 0;
  virtual void recordTouch(const std::string& entry, const std::string& outcome) = 0;
  virtual void recordPetDoze(const std::string& state, const std::optional<std::string>& reason,
                             std::optional<double> seconds) = 0;
  virtual void recordPetInput(const std::string& name, const std::string& value, const std::string& source) = 0;
  virtual void noteBrannockInteraction() = 0;
  // Writes a body event to the character log, its mode and stage filled in
  // from the character's latest context where it names none.
  virtual void logBodyEvent(kw::NativePetBodyEvent event) = 0;
  // A failure written to the runtime log only.
  virtual void logFailure(const std::string& level, const std::string& event, std::exception_ptr error,
                          const std::string& stage) = 0;
  // Runs a store command ("proactive.approve").
  virtual kw::Task<kw::JSONValue> invoke(std::string name, kw::JSONValue::Object params) = 0;
  // A product-analytics event.
  virtual void capture(const std::string& event, kw::JSONValue::Object properties) = 0;

  // --- Presence ---
  virtual bool isQuiet() const = 0;
  // The character stands on another device's stage.
  virtual bool brannockOnStage() const = 0;
  virtual void setChatSurface(const std::string& surface, bool visible) = 0;
  virtual kw::Task<void> patchSettings(kw::JSONValue::Object patch) = 0;
  // The analytics event of the character's first showing in this process.
  virtual void reportPetFirstShown() = 0;
  // The waiting proactive message's badge was put on screen.
  virtual void markAttentionDisplayed() = 0;

  // --- The one-time notice that app names and window titles are recorded ---
  virtual bool foregroundNoticeDue() = 0;
  virtual void markForegroundNoticeShown() = 0;
  // A business command runs.
  virtual bool isBusy() const = 0;
};

// The character panel and its container as the stage sees them. Points
// and rectangles are in screen coordinates (origin bottom left, y up)
// unless named as panel coordinates (the panel's own, same orientation);
// the renderer's view fills the panel, so the model frame is in panel
// coordinates too.
class NativePetStageSurface {
 public:
  virtual ~NativePetStageSurface();

  virtual bool petVisible() const = 0;
  virtual NativeRect petFrame() const = 0;
  virtual void setPetFrame(const NativeRect& frame) = 0;
  // The visible frames of the screens, in the system's order, with the
  // number the system gives each display.
  struct Screen {
    NativeRect visibleFrame;
    std::optional<std::int64_t> id;
  };
  virtual std::vector<Screen> screens() const = 0;
  virtual NativePoint mouseLocation() const = 0;

  // Container, in panel coordinates.
  virtual NativeRect containerBounds() const = 0;
  virtual NativeRect controlsFrame() const = 0;
  virtual bool controlsHidden() const = 0;
  virtual std::optional<NativeRect> attentionBadgeFrame() const = 0;  // none while hidden
  virtual bool dragging() const = 0;
  virtual bool suggestionsVisible() const = 0;
  // The reply-chip panel shows and a chip lies under the pointer.
  virtual bool chipUnderPointer() const = 0;
  virtual void updateHover(const NativePoint& point, bool inside, double now) = 0;
  virtual void setIgnoresMouseEvents(bool ignores) = 0;

  // Hooks of the bubble, chips and attention run by the hit test.
  virtual void pollBubbleAndChips() = 0;
  // The bubble follows the panel.
  virtual void positionBubble() = 0;

  // --- Presence ---
  // Orders the panel to the front (regardless of the active program) or out.
  virtual void setPetShown(bool shown) = 0;
  // Another program's full-screen window covers the panel, or X reports it
  // fully obscured.
  virtual bool occluded() const = 0;
  virtual void hideControlsAndCaption() = 0;
  virtual void setAttentionBadgeVisible(bool visible) = 0;
  // The window level of the panel, the bubble and the chips: 1000 above
  // everything, 0 among normal windows.
  virtual void setWindowLevel(int level) = 0;
  // The hold-to-talk hot key's label follows the settings.
  virtual void configureHotkey(const kw::JSONValue& settings) = 0;
  // The reply chips were dismissed by a tap.
  virtual void dismissSuggestions() = 0;
};

}  // namespace kw
