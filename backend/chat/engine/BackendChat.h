#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "backend/chat/ChatHistoryPage.h"
#include "backend/chat/ChatProgress.h"
#include "backend/chat/ChatReceipt.h"
#include "backend/chat/ChatTimelinePage.h"
#include "backend/chat/ReplySuggestionsView.h"
#include "backend/chat/engine/ChatRules.h"
#include "backend/transport/BackendClient.h"
#include "backend/transport/PendingChat.h"
#include "support/async/Task.h"
#include "support/json/JSONValue.h"

namespace kw {

// The chat operations and chat reads of one backend client. A chat message
// is journaled in the client's vault before it is posted, posted once under
// the chat turn rules, and its receipt recorded before it is handed back; a
// journaled chat is only ever read back, never posted again. Nothing is kept
// between calls: each call builds its own rules value, and the vault is the
// only memory. Every call holds the client while it runs; several may run
// at once, on any executor. Failures are BackendFailure values unless a
// method says otherwise.
class BackendChat {
 public:
  explicit BackendChat(std::shared_ptr<BackendClient> client, ChatRules::StepFunction rules = {})
      : client_(std::move(client)), rules_(std::move(rules)) {}

  const std::shared_ptr<BackendClient>& client() const noexcept { return client_; }

  // Journals the chat, posts it as a job and returns its receipt, final or
  // not; a non-final one stays pending for `receipt` to read back.
  Task<ChatReceipt> submit(PendingChat pending) const;
  // Reads a journaled chat's job back once (a GET, never a POST).
  Task<ChatReceipt> receipt(PendingChat pending) const;
  // Asks the backend to cancel the chat's job and records its answer.
  Task<ChatReceipt> cancel(PendingChat pending) const;
  // Reads the job back up to `maxPolls` times (1 to 120), sleeping
  // `interval` seconds (0 to 5) between reads, until a receipt is final:
  // "invalid_poll_limit" for limits out of range, "outcome_unknown" when the
  // budget runs out.
  Task<ChatReceipt> wait(PendingChat pending, std::int64_t maxPolls, double interval) const;

  // The vault's open chats of the client's binding, in operation id order;
  // one that fails the entry check fails the whole list.
  Task<std::vector<PendingChat>> pendingOperations() const;
  // The first open chat not in `excluding`, as the rules pick it; nothing
  // is sent and nothing written.
  Task<std::optional<PendingChat>> nextPendingOperation(std::set<std::string> excluding) const;
  // Makes every chat call running on this client stale: each ends at its
  // next rules step. Never waits.
  void invalidateChatCalls() const;

  // A chat whose final receipt has been delivered leaves the journal, so
  // that the journal holds only what may still need resuming: its entries
  // are listed and read on every lookup, and keep the message's text.
  // "operation_not_terminal" when no final receipt is recorded for it.
  // A client whose journal is not the vault keeps nothing to forget.
  Task<void> forgetCompleted(PendingChat pending) const;
  // The journal's chats of the client's binding that a final receipt
  // closes but that are still kept: delivered ones whose forgetting a stop
  // cut short, and ones nobody was left to deliver. In operation id order.
  Task<std::vector<PendingChat>> completedOperations() const;

  // The entry check of every chat operation: the client's binding, an
  // operation id that is an identity of at most 128, and a text with
  // something besides chat white space, at most 12,000 UTF-16 units.
  void validate(const PendingChat& pending) const;
  // Carries out the rules' commands until one ends the call.
  Task<ChatReceipt> executeChat(PendingChat pending, ChatRules& rules, std::vector<JSONValue> commands) const;
  // Reads a job answer as a receipt and returns the rules' commands for it;
  // "invalid_receipt" (outcome unknown) when it is none or they refuse it.
  std::vector<JSONValue> acceptChat(const std::string& data, const PendingChat& pending, ChatRules& rules) const;
  ChatRules makeRules() const;

  // The reply suggestions of one chat operation.
  Task<ReplySuggestionsView> replySuggestions(std::string operationId) const;
  // One page of the conversation (1 to 100 messages).
  Task<ChatHistoryPage> history(std::int64_t limit, std::optional<std::string> cursor,
                                std::optional<std::string> sessionId) const;
  // The character's current line, or none.
  Task<std::optional<ChatHistoryPage::Message>> currentSpeech() const;
  // One page of the chat page's timeline (1 to 200 items), or a search of
  // it by keyword; through the client's read cache.
  Task<ChatTimelinePage> timeline(std::int64_t limit, std::optional<std::string> cursor,
                                  std::optional<std::string> sessionId, std::optional<std::string> keyword) const;
  // How far a running chat job has got.
  Task<ChatProgress> progress(PendingChat pending) const;

 private:
  std::shared_ptr<BackendClient> client_;
  ChatRules::StepFunction rules_;
};

}  // namespace kw
