#include "app/stage/NativeChatStage.h"

#include "backend/chat/ChatEventTypes.h"
#include "support/localization/Localization.h"

namespace kw {

NativeChatStageStore::~NativeChatStageStore() = default;
NativeReplyChipSurface::~NativeReplyChipSurface() = default;

namespace {

std::optional<std::string> textAt(const kw::JSONValue& event, std::string_view key) {
  const kw::JSONValue* value = event.find(key);
  if (value == nullptr || value->string() == nullptr) return std::nullopt;
  return *value->string();
}

// What the character says when a turn fails: the voice input was not
// understood, or the turn did not go through.
constexpr std::string_view voiceErrorLine = "诶？没听清——再说一遍，这次大声点。";
constexpr std::string_view chatErrorLine = "唔，刚才没接上……可不是 Brannock 不理你。再说一次？";

// The thinking notice while a reply is prepared.
constexpr std::string_view thinkingNotice = "…";

}  // namespace

NativeChatStage::NativeChatStage(Dependencies d)
    : executor_(d.executor),
      pet_(d.pet),
      bubble_(d.bubble),
      model_(d.model),
      store_(d.store),
      chat_(d.chat),
      surface_(d.surface),
      chips_(d.chips),
      renderer_(d.renderer),
      speech_(d.speech),
      late_(d.executor) {
  // Hiding the bubble ends the thinking notice and the reply it belonged to.
  bubble_.endThinking = [this] {
    replyThinkingToken.reset();
    pet_.thinkingUntil.reset();
    if (renderer_) renderer_->setThinking(false);
  };
  bubble_.endSpokenReply = [this] {
    chat_.setSpeechText("");
    chat_.endSpokenReply();
  };
  bubble_.finishPlayback = [this] {
    if (!playbackID) return;
    std::optional<std::string> id = std::exchange(playbackID, std::nullopt);
    if (finishPlayback) finishPlayback(std::move(id));
  };
  bubble_.spokenReplyActive = [this] { return chat_.spokenReplyActive(); };
  bubble_.mirrorSpokenReply = [this](bool aside, const std::string& text) { chat_.setSpokenReplyPart(aside, text); };
  bubble_.logOffer = [this](kw::JSONValue::Object record) { chat_.logOffer(std::move(record)); };
  pet_.replySuggestionsPending = [this] { return !pendingReplySuggestions.empty(); };
  pet_.replyThinking = [this] { return replyThinkingToken.has_value(); };
  pet_.hideBubble = [this](const std::string& outcome, const std::string& reason) {
    bubble_.hideBubble(outcome, reason);
  };
  if (speech_) {
    speech_->onDisplayText = [this](const std::string& text) { displayText(text); };
    speech_->onDisplaySegment = [this](const std::string& text, bool aside, double seconds) {
      displaySegment(text, aside, seconds);
    };
    speech_->onCompleted = [this](bool preview) { speechCompleted(preview); };
    speech_->onStopped = [this] { speechStopped(); };
    speech_->onSpeakingChanged = [this](bool speaking) { speakingChanged(speaking); };
  }
}

NativeChatStage::~NativeChatStage() {
  bubble_.endThinking = nullptr;
  bubble_.endSpokenReply = nullptr;
  bubble_.finishPlayback = nullptr;
  bubble_.spokenReplyActive = nullptr;
  bubble_.mirrorSpokenReply = nullptr;
  bubble_.logOffer = nullptr;
  pet_.replySuggestionsPending = nullptr;
  pet_.replyThinking = nullptr;
  pet_.hideBubble = nullptr;
  if (speech_) {
    speech_->onDisplayText = nullptr;
    speech_->onDisplaySegment = nullptr;
    speech_->onCompleted = nullptr;
    speech_->onStopped = nullptr;
    speech_->onSpeakingChanged = nullptr;
  }
}

bool NativeChatStage::shown() const { return surface_.petVisible() && !store_.userAway() && !store_.brannockOnStage(); }

void NativeChatStage::speechMood(const std::optional<std::string>& mood) { pet_.applyPetSpeechMood(mood, "speech"); }

void NativeChatStage::notice(const std::string& text) {
  model_.showNotice(text);
  if (shown()) bubble_.showBubble();
  bubble_.holdBubble(false);
}

void NativeChatStage::chatEvent(const kw::JSONValue& event) {
  const std::optional<std::string> type = textAt(event, "type");
  if (!type) return;
  const std::optional<std::string> id = textAt(event, "id");
  const std::optional<std::string> intent = textAt(event, "intent");
  if (*type == kw::chatEvent::started) {
    if (speech_) speech_->stop();
    speechMood(std::nullopt);
    showReplyThinking();
  } else if (*type == kw::chatEvent::presence) {
    if (pet_.cancelPreview) pet_.cancelPreview();
    speechMood(intent);
  } else if (*type == kw::chatEvent::done) {
    pet_.thinkingUntil.reset();
    if (renderer_) renderer_->setThinking(false);
    replyThinkingToken.reset();
    const std::string text = textAt(event, "text").value_or("");
    bool spoke = false;
    if (surface_.petVisible() && !store_.userAway() && speech_) {
      spoke = speech_->speak(text, intent, textAt(event, "asideIntent"), false, {});
    }
    // A quiet character shows the reply instead of saying it.
    if (store_.isQuiet() && shown()) notice(text);
    if (spoke) {
      showReplyThinking();
      model_.spokenText = text;
      chat_.beginSpokenReply(text);
      if (id) beginReplySuggestions(*id);
    }
    if (pet_.cancelPreview) pet_.cancelPreview();
    speechMood(spoke ? intent : std::nullopt);
    if (surface_.petVisible() && spoke) {
      playbackID = id;
    } else if (finishPlayback) {
      finishPlayback(id);
    }
  } else if (*type == kw::chatEvent::error || *type == kw::chatEvent::voiceError) {
    if (speech_) speech_->stop();
    speechMood(std::nullopt);
    if (!shown() || (renderer_ && renderer_->rendererError())) return;
    notice(kw::L(*type == kw::chatEvent::voiceError ? voiceErrorLine : chatErrorLine));
  } else if (*type == kw::chatEvent::cancelled) {
    pet_.thinkingUntil.reset();
    if (renderer_) renderer_->setThinking(false);
    replyThinkingToken.reset();
    if (speech_) speech_->stop();
    speechMood(std::nullopt);
  }
}

void NativeChatStage::displayText(const std::string& text) {
  bubble_.completeBubbleSegment();
  model_.pendingSegment.reset();
  chat_.setSpeechText(text);
  model_.setMainText("");
  model_.setAsideText("");
  // The whole reply stays in `spokenText`: the speech output reports its
  // display text after the caller has set it, and a quiet change or a click
  // on the bubble still needs it.
}

void NativeChatStage::displaySegment(const std::string& text, bool aside, double seconds) {
  replyThinkingToken.reset();
  pet_.thinkingUntil.reset();
  if (renderer_) {
    renderer_->setThinking(false);
    renderer_->setSpeechActive(true);
  }
  bubble_.revealBubble(text, aside, seconds);
}

void NativeChatStage::speechCompleted(bool preview) {
  if (renderer_) renderer_->setSpeechActive(false);
  speechMood(std::nullopt);
  bubble_.completeBubbleSegment();
  chat_.endSpokenReply();
  if (!preview) late_.speechFinished();
  bubble_.holdBubble(preview);
}

void NativeChatStage::speechStopped() {
  if (renderer_) renderer_->setSpeechActive(false);
  speechMood(std::nullopt);
  bubble_.hideBubble("expired", "withdrawn");
}

void NativeChatStage::speakingChanged(bool speaking) {
  if (speaking) {
    pet_.thinkingUntil.reset();
    if (renderer_) renderer_->setThinking(false);
    pet_.clearCoax();
  }
  if (pet_.updateQuickPanel) pet_.updateQuickPanel();
}

void NativeChatStage::quietChanged() {
  if (store_.isQuiet()) {
    // The words said so far stay readable; an ambient line is not kept.
    const bool ambient = ambientPlaying && ambientPlaying();
    const std::string kept = !ambient && speech_ && speech_->speaking() ? model_.spokenText : std::string();
    if (speech_) speech_->stop();
    clearReplySuggestions("expired", "quiet");
    if (!kept.empty()) notice(kept);
  }
  if (pet_.updateQuickPanel) pet_.updateQuickPanel();
}

void NativeChatStage::showReplyThinking() {
  if (!shown() || (renderer_ && renderer_->rendererError())) return;
  replyThinkingToken = nextToken_++;
  pet_.setPetThinking(true);
  model_.showNotice(std::string(thinkingNotice));
  bubble_.showBubble();
}

void NativeChatStage::finishBondStageBubble(bool reply) {
  if (!model_.bondStage()) return;
  store_.noteBrannockInteraction();
  if (speech_ && speech_->speaking()) {
    speech_->stop();  // its stop report hides the bubble
  } else {
    bubble_.hideBubble("expired", "withdrawn");
  }
  if (reply && openChat) openChat(std::nullopt);
}

void NativeChatStage::openChatFromBubble() {
  if (openChat) openChat(model_.spokenText);
}

void NativeChatStage::showTyping() {
  clearReplySuggestions("expired", "withdrawn");
  if (openComposer) openComposer();
}

void NativeChatStage::beginReplySuggestions(const std::string& operationID,
                                            const std::optional<kw::BackendDelivery>& delivery) {
  clearReplySuggestions("expired", "withdrawn");
  std::optional<NativeLateReplySuggestions::Read> read = chat_.replySuggestionsReader(operationID);
  if (!read) return;
  if (delivery) {
    bubble_.beginOffer(delivery->deliveryId, delivery->kind);
  } else {
    bubble_.beginOffer(operationID, std::nullopt);
  }
  std::function<bool()> current = chat_.sessionCurrent();
  late_.start(delivery ? delivery->capabilityOffer : std::nullopt, std::move(*read),
              [this, current = std::move(current),
               alive = liveness_.token()](std::vector<kw::ChatReplySuggestion> suggestions) {
                if (!alive || !current() || model_.capabilityOffer()) return;
                pendingReplySuggestions = std::move(suggestions);
                showReplySuggestions();
                bubble_.holdBubble(false);
              });
}

void NativeChatStage::showReplySuggestions() {
  if (model_.capabilityOffer() || pendingReplySuggestions.empty() || !shown() ||
      (renderer_ && renderer_->rendererError()) || (speech_ && speech_->speaking())) {
    return;
  }
  std::vector<std::string> moves = chips_.layoutChips(pendingReplySuggestions);
  if (moves.empty()) {
    pendingReplySuggestions.clear();
    return;
  }
  pet_.syncAttention();
  bubble_.offerShown(std::move(moves));
  chips_.showChips();
}

void NativeChatStage::selectReplySuggestion(const kw::ChatReplySuggestion& suggestion) {
  if (!surface_.suggestionsVisible() || store_.isBusy()) return;
  pet_.playWink();
  bubble_.hideBubble("answered:" + std::string(kw::ChatSubmit::rawValue(suggestion.move)), "selected");
  if (suggestion.reaction) {
    pet_.playReaction(std::string(kw::ChatReplySuggestion::rawValue(*suggestion.reaction)), false);
  }
  showReplyThinking();
  // The send is told apart from a later thinking notice by its token; one
  // that was not shown keeps the token it would have had.
  const std::uint64_t token = replyThinkingToken.value_or(0);
  kw::spawn(executor_, sendChosen(suggestion, token, liveness_.token()));
}

kw::Task<void> NativeChatStage::sendChosen(kw::ChatReplySuggestion suggestion, std::uint64_t token,
                                           kw::LivenessToken alive) {
  bool sent = false;
  try {
    sent = co_await chat_.sendChat(suggestion.text, "pet", false, kw::ChatSubmit::Suggestion{suggestion.move});
  } catch (...) {
    // The store shows its own failures.
  }
  if (!alive || sent) co_return;
  if (replyThinkingToken == token) bubble_.hideBubble("expired", "withdrawn");
}

void NativeChatStage::clearReplySuggestions(const std::string& outcome, const std::string& reason) {
  late_.cancel();
  bubble_.clearReplySuggestions(outcome, reason);
  pendingReplySuggestions.clear();
}

}  // namespace kw
