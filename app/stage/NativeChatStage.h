#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/stage/NativeBubbleStage.h"
#include "app/stage/NativePetStage.h"
#include "app/surface/NativeBubbleModel.h"
#include "app/surface/NativeLateReplySuggestions.h"
#include "backend/chat/ChatReplySuggestion.h"
#include "backend/session/BackendDelivery.h"
#include "features/voice/NativeSpeech.h"
#include "support/async/Executor.h"
#include "support/async/Liveness.h"
#include "support/json/JSONValue.h"

namespace kw {

// What the chat stage needs of the central store beyond the character
// stage's: the speech text and spoken reply the chat page mirrors, the chat
// send of a chosen reply chip and the reader of a reply's suggestions.
class NativeChatStageStore {
 public:
  virtual ~NativeChatStageStore();

  virtual void setSpeechText(const std::string& text) = 0;
  virtual bool spokenReplyActive() const = 0;
  virtual void beginSpokenReply(const std::string& text) = 0;
  // The main part or the aside of the spoken reply as shown so far.
  virtual void setSpokenReplyPart(bool aside, const std::string& text) = 0;
  virtual void endSpokenReply() = 0;
  // Sends a chat turn; false when nothing was sent.
  virtual kw::Task<bool> sendChat(std::string text, std::string role, bool voice,
                                  std::optional<kw::ChatSubmit::Suggestion> suggestion) = 0;
  // Reads the suggestions of a reply over the session bound now; none
  // without a bound session. The reader refuses once another session is
  // bound.
  virtual std::optional<NativeLateReplySuggestions::Read> replySuggestionsReader(const std::string& operationID) = 0;
  // The session the reader of this moment reads over is still bound.
  virtual std::function<bool()> sessionCurrent() = 0;
  // The offer record of the reply chips, to the runtime log.
  virtual void logOffer(kw::JSONValue::Object record) = 0;
};

// The chip panel as the chat stage drives it.
class NativeReplyChipSurface {
 public:
  virtual ~NativeReplyChipSurface();
  // Lays the chips out for the band under the character; the moves of the
  // chips that fit, in order (none when fewer than two fit).
  virtual std::vector<std::string> layoutChips(const std::vector<kw::ChatReplySuggestion>& suggestions) = 0;
  // Places the chip panel above the character panel and reveals the chips.
  virtual void showChips() = 0;
};

// The character's side of a chat turn and of the speech output: thinking
// while a reply is prepared, the reply spoken and typed into the bubble,
// failures answered with a short line, the reply chips offered afterwards
// and a chosen chip sent back as the next turn. Main executor only.
class NativeChatStage {
 public:
  struct Dependencies {
    kw::Executor& executor;
    NativePetStage& pet;
    NativeBubbleStage& bubble;
    NativeBubbleModel& model;
    NativePetStageStore& store;
    NativeChatStageStore& chat;
    NativePetStageSurface& surface;
    NativeReplyChipSurface& chips;
    NativePetRendering* renderer = nullptr;
    NativeSpeech* speech = nullptr;
  };

  explicit NativeChatStage(Dependencies dependencies);
  ~NativeChatStage();
  NativeChatStage(const NativeChatStage&) = delete;
  NativeChatStage& operator=(const NativeChatStage&) = delete;

  // The chat reply whose playback runs on the character.
  std::optional<std::string> playbackID;
  // The thinking notice of a pending reply.
  std::optional<std::uint64_t> replyThinkingToken;
  // The suggestions waiting to be shown.
  std::vector<kw::ChatReplySuggestion> pendingReplySuggestions;

  // Ends the playback of a chat reply on the character.
  std::function<void(std::optional<std::string> operationID)> finishPlayback;
  // An ambient delivery plays on the character.
  std::function<bool()> ambientPlaying;
  // Opens the chat in the workbench with the composer focused, revealing
  // the text when one is given.
  std::function<void(std::optional<std::string> reveal)> openChat;
  // Opens the chat tab of the workbench with its composer focused.
  std::function<void()> openComposer;

  // --- Chat events ---
  void chatEvent(const kw::JSONValue& event);

  // --- The speech output's reports ---
  void displayText(const std::string& text);
  void displaySegment(const std::string& text, bool aside, double seconds);
  void speechCompleted(bool preview);
  void speechStopped();
  void speakingChanged(bool speaking);
  void quietChanged();

  // --- The bubble ---
  // The thinking notice "…" while a reply is prepared.
  void showReplyThinking();
  void finishBondStageBubble(bool reply);
  void openChatFromBubble();
  // The keyboard button: the chat composer instead of the chips.
  void showTyping();

  // --- Reply chips ---
  // The chips of a reply, or of a proactive delivery when one is given (its
  // offer answers under the delivery's id and kind; a delivery offering a
  // capability gets none).
  void beginReplySuggestions(const std::string& operationID,
                             const std::optional<kw::BackendDelivery>& delivery = std::nullopt);
  void showReplySuggestions();
  void selectReplySuggestion(const kw::ChatReplySuggestion& suggestion);
  void clearReplySuggestions(const std::string& outcome, const std::string& reason);
  NativeLateReplySuggestions& lateReplySuggestions() { return late_; }

 private:
  // The character panel shows, the user is here and the character is not
  // on another device's stage.
  bool shown() const;
  void speechMood(const std::optional<std::string>& mood);
  void notice(const std::string& text);
  kw::Task<void> sendChosen(kw::ChatReplySuggestion suggestion, std::uint64_t token, kw::LivenessToken alive);

  kw::Executor& executor_;
  NativePetStage& pet_;
  NativeBubbleStage& bubble_;
  NativeBubbleModel& model_;
  NativePetStageStore& store_;
  NativeChatStageStore& chat_;
  NativePetStageSurface& surface_;
  NativeReplyChipSurface& chips_;
  NativePetRendering* renderer_;
  NativeSpeech* speech_;
  NativeLateReplySuggestions late_;
  std::uint64_t nextToken_ = 1;
  kw::Liveness liveness_;
};

}  // namespace kw
