#pragma once

#include <string>
#include <string_view>

namespace kw {

// The label of an activity category in an interface language. The known
// categories ("coding", "media", "unknown", ...) have catalog texts of their
// own; any other non-empty category is looked up as a catalog key itself
// (so a backend that already sends a label shows it), and the empty category
// reads as "uncategorized". Categories match exactly, case included.
std::string nativeReviewCategoryLabel(std::string_view category, std::string_view language);

}  // namespace kw
