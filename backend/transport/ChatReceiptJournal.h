#pragma once

#include <vector>

#include "backend/transport/BackendBinding.h"
#include "backend/transport/PendingChat.h"
#include "support/async/Task.h"

namespace kw {

// A chat job's receipt, defined with the chat job records.
struct ChatReceipt;

// Where the chat engine journals its chat operations so that none is lost
// or sent twice across a stop: `save` before a message is posted, `record`
// for each receipt, `rejectConsent` when the backend refuses the message
// for missing model-sharing consent, `pending` for the operations of a
// binding that are neither closed by a final receipt nor rejected. Every
// operation may fail with a BackendFailure. Arguments are taken by value
// because the tasks start later than the call.
class ChatReceiptJournal {
 public:
  virtual ~ChatReceiptJournal() = default;

  virtual Task<void> save(PendingChat chat) = 0;
  virtual Task<void> record(ChatReceipt receipt, BackendBinding binding) = 0;
  virtual Task<std::vector<PendingChat>> pending(BackendBinding binding) = 0;
  // For journals that cannot keep a rejection: fails with
  // "rejection_not_persisted", outcome unknown.
  virtual Task<void> rejectConsent(PendingChat chat);
};

}  // namespace kw
