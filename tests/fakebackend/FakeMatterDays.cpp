#include "tests/fakebackend/FakeMatterDays.h"

#include <stdexcept>

#include "tests/fakebackend/FakeBackend.h"

namespace kw::fake {

namespace {

constexpr std::string_view kCursorPrefix = "days-page-";

}  // namespace

void FakeMatterDays::load(const JSONValue& pages) {
  pages_.clear();
  if (pages.isNull()) return;
  const JSONValue::Array* list = pages.array();
  if (!list) throw std::invalid_argument("matterDays: not a list of pages");
  for (const JSONValue& page : *list) {
    if (!page.isObject()) throw std::invalid_argument("matterDays: a page is not an object");
    pages_.push_back(page);
  }
}

std::string FakeMatterDays::cursorOf(std::size_t index) { return std::string(kCursorPrefix) + std::to_string(index); }

std::optional<FakeAnswer> FakeMatterDays::answer(const FakeRequest& request) const {
  if (pages_.empty() || request.route != "v1/activity/matters/days" || request.method != "GET") return std::nullopt;
  std::size_t index = 0;
  if (const std::optional<std::string> cursor = request.queryItem("cursor")) {
    index = pages_.size();
    for (std::size_t i = 1; i < pages_.size(); ++i) {
      if (*cursor == cursorOf(i)) index = i;
    }
    if (index == pages_.size()) return FakeAnswer::error(400, "invalid_activity_query", "cursor");
  }
  JSONValue page = pages_[index];
  page.mutableObject()->insert_or_assign("nextCursor",
                                         index + 1 < pages_.size() ? JSONValue(cursorOf(index + 1)) : JSONValue());
  return FakeAnswer::domain(std::move(page));
}

}  // namespace kw::fake
