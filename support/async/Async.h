#pragma once

// Everything a piece of asynchronous code usually needs; see Task.h for the
// usage model.
#include "support/async/Cancellation.h"
#include "support/async/CancellationError.h"
#include "support/async/Clock.h"
#include "support/async/Executor.h"
#include "support/async/OnWorker.h"
#include "support/async/Sleep.h"
#include "support/async/Spawn.h"
#include "support/async/Task.h"
