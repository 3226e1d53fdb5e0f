#include "support/async/SequenceChecker.h"

#include <cstdio>
#include <cstdlib>

namespace kw {

bool SequenceChecker::isCurrent() const {
  const std::thread::id self = std::this_thread::get_id();
  std::thread::id bound{};
  // Binding is a compare-and-swap, so two threads racing for an unbound
  // checker cannot both win.
  if (owner_.compare_exchange_strong(bound, self, std::memory_order_acq_rel)) return true;
  return bound == self;
}

void SequenceChecker::check(std::source_location where) const {
  if (isCurrent()) return;
  std::fprintf(stderr, "kelwick: %s:%u: %s called off the sequence its object is confined to\n", where.file_name(),
               static_cast<unsigned>(where.line()), where.function_name());
  std::abort();
}

void SequenceChecker::detach() { owner_.store(std::thread::id{}, std::memory_order_release); }

}  // namespace kw
