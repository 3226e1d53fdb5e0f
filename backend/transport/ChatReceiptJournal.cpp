#include "backend/transport/ChatReceiptJournal.h"

#include "backend/failure/BackendFailure.h"

namespace kw {

Task<void> ChatReceiptJournal::rejectConsent(PendingChat) {
  throw BackendFailure("rejection_not_persisted", std::nullopt, true);
  co_return;
}

}  // namespace kw
