#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/surface/NativeBubbleModel.h"
#include "backend/session/BackendDelivery.h"
#include "features/voice/NativeSpeech.h"
#include "support/async/Executor.h"
#include "support/async/Liveness.h"
#include "support/async/NativeAsyncResult.h"
#include "support/async/Task.h"

namespace kw {

// A proactive line played on the character: spoken by the speech output,
// typed into the bubble with its extras (a bond stage, a waiting coding
// agent's host application, an offer to switch a capability on), and
// answered with one outcome once it is over: "played", "cancelled",
// "rejected", or "deferred" for an agent wait that should not show now.
// At most one plays at a time. Main executor only.
class NativeAmbientPlayback {
 public:
  // How a delivery's agent wait would be shown now.
  struct AgentWait {
    enum class Kind { present, stale, hostFrontmost };
    Kind kind = Kind::present;
    // With `present`: the agent's host application, when known.
    std::optional<std::string> hostApplication;
  };

  // The store's bound backend session at one moment: its identity, and the
  // answer to a capability offer sent through it.
  struct Session {
    std::shared_ptr<const void> identity;
    std::function<kw::Task<void>(kw::BackendCapabilityOffer offer, bool accepted)> answerOffer;
  };

  // What the playback reads and asks of the store.
  struct Store {
    std::function<bool()> quiet;
    std::function<bool()> userAway;
    // The character stands on another device's stage.
    std::function<bool()> brannockOnStage;
    std::function<bool(const std::string& capabilityID)> capabilityIsEnabled;
    std::function<AgentWait(const kw::BackendDelivery& delivery)> agentWaitPresentation;
    std::function<Session()> session;
    std::function<kw::Task<void>(std::string capabilityID)> enableOptionalCapability;
    std::function<void(std::exception_ptr error, const std::string& stage)> showError;
    // Ends the chat page's wait for the reply with this operation id, when
    // it is the one playing.
    std::function<void(const std::string& operationID)> finishChatPlayback;
  };

  // What the playback reads and asks of the character stage and its panels.
  struct Stage {
    std::function<bool()> stopping;
    std::function<bool()> petVisible;
    std::function<bool()> rendererFailed;
    // The thinking state ends, on the stage and in the renderer.
    std::function<void()> endThinking;
    std::function<void()> clearCoax;
    std::function<void(const std::string& beat)> playPetBeat;
    // The mood speech gives the character ("speech" as its source).
    std::function<void(const std::optional<std::string>& mood)> applySpeechMood;
    std::function<void(bool ignores)> setBubbleIgnoresMouse;
    // Reply chips for the delivery.
    std::function<void(const std::string& operationID, const kw::BackendDelivery& delivery)> beginReplySuggestions;
    // Brings a coding agent's host application forward.
    std::function<void(const std::string& hostApplication)> openAgentHost;
  };

  static constexpr const char* errorStage = "play_ambient_text";

  NativeAmbientPlayback(kw::Executor& executor, NativeSpeech& speech, NativeBubbleModel& bubble, Store store,
                        Stage stage);
  ~NativeAmbientPlayback();
  NativeAmbientPlayback(const NativeAmbientPlayback&) = delete;
  NativeAmbientPlayback& operator=(const NativeAmbientPlayback&) = delete;

  // Plays a delivery; `started` is the player's still-current test, which
  // also marks the delivery started.
  kw::Task<std::string> playDelivery(kw::BackendDelivery delivery, std::function<bool()> started);
  // Plays one line, with or without a delivery.
  kw::Task<std::string> playText(std::string text, std::optional<std::string> presenceIntent,
                                 std::optional<std::string> asideIntent, std::optional<std::string> mood,
                                 std::optional<kw::BackendDelivery> delivery, std::function<bool()> started);

  // Ends the playback in progress with `outcome`; nothing when none is.
  void finish(const std::string& outcome);
  // The speech output completed: the outcome becomes "played" for a line it
  // counts as played, else "rejected". A bond-stage bubble stays up for the
  // user's answer, so its playback ends now; any other ends when the bubble
  // hides.
  void speechCompleted();
  // Speech was stopped before it completed.
  void speechStopped() { finish("cancelled"); }
  // The bubble hid, for any reason.
  void bubbleHidden() { finish(result_); }
  bool playing() const { return token_.has_value(); }
  // What a normal end of the playback in progress answers.
  const std::string& result() const { return result_; }

  // The chat reply whose playback runs on the character, set by the chat
  // events; its end lets the chat page show the reply.
  std::optional<std::string> playbackID;
  void finishPlayback(const std::optional<std::string>& operationID);

 private:
  kw::Task<std::string> answerAutomatically(kw::BackendCapabilityOffer offer, std::function<bool()> started,
                                            Session session);
  std::function<kw::Task<void>(kw::BackendCapabilityOffer, bool)> offerAnswer(Session session);
  std::function<kw::Task<void>(std::string)> capabilityOpener(Session session);
  bool sessionCurrent(const Session& session) const;

  kw::Executor& executor_;
  NativeSpeech& speech_;
  NativeBubbleModel& bubble_;
  Store store_;
  Stage stage_;
  std::optional<std::uint64_t> token_;
  std::uint64_t lastToken_ = 0;
  std::string result_ = "cancelled";
  std::shared_ptr<kw::NativeAsyncResult<std::string>> continuation_;
  kw::Liveness liveness_;
};

}  // namespace kw
