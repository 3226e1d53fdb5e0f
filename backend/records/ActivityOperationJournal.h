#pragma once

#include <vector>

#include "backend/records/PendingActivityOperation.h"
#include "backend/transport/BackendBinding.h"
#include "support/async/Task.h"

namespace kw {

// Where the activity session journals its jobs so that none is lost or
// posted twice across a stop: saved before a job is posted, listed at start
// to poll their receipts, finished once a receipt has settled. Every
// operation may fail with a BackendFailure. Arguments are taken by value
// because the tasks start later than the call.
class ActivityOperationJournal {
 public:
  virtual ~ActivityOperationJournal() = default;

  // Saving an identical record again succeeds; another record under the same
  // id fails with "operation_conflict".
  virtual Task<void> saveActivityOperation(PendingActivityOperation operation) = 0;
  // Every stored record of the binding, ascending by operation id.
  virtual Task<std::vector<PendingActivityOperation>> pendingActivityOperations(BackendBinding binding) = 0;
  // Removes exactly that record; one that is gone already is not a failure.
  virtual Task<void> finishActivityOperation(PendingActivityOperation operation) = 0;
};

}  // namespace kw
