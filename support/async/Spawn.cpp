#include "support/async/Spawn.h"

#include "support/async/ThreadPoolExecutor.h"

namespace kw {

void spawnDetached(Task<void> task) { spawn(ThreadPoolExecutor::shared(), std::move(task)); }

}  // namespace kw
