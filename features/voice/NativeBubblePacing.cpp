#include "features/voice/NativeBubblePacing.h"

#include <algorithm>

#include "backend/clientrules/TextRules.h"
#include "support/text/Text.h"
#include "support/text/Whitespace.h"

namespace kw {

double NativeBubblePacing::holdDuration(std::string_view text) {
  const std::size_t scalars = kw::text::scalarCount(kw::text::trimWhitespacesAndNewlines(text));
  if (scalars == 0) return 2.6;
  return std::max(std::min(2.2 + 0.07 * static_cast<double>(scalars), 9.0), 3.2);
}

std::vector<std::string> NativeBubblePacing::revealSteps(std::string_view text) {
  return kw::clientrules::text::revealSteps(text);
}

}  // namespace kw
