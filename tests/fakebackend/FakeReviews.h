#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "support/json/JSONValue.h"
#include "tests/fakebackend/FakeScenario.h"
#include "tests/fakebackend/FakeTemplates.h"

namespace kw::fake {

struct FakeRequest;

// The review documents of "v1/activity/review" for any requested day,
// written as templates relative to the requested day, so that stepping back
// through the recap walks through real-looking weeks. A week's templates
// see "{{day}}" as the week's Monday, a day's as the day itself; the
// documents echo the requested period. Weeks from this one back to
// `weeks` − 1 weeks ago take the week templates in turn (this week the
// first, last week the second, ...), and their days the day templates in
// turn; older and later ones are the empty ones. With `currentWeekEmpty`
// this week is the empty week too (its coming items still show). Not
// thread-safe: the fake backend calls it under its own lock.
//
// In a scenario file, "reviews": {"weeks", "week": [template, ...],
// "day": [template, ...], "emptyWeek": template, "emptyDay": template}, and
// "reviewOptions": {"currentWeekEmpty"}, a member of its own so that a
// variant can change it alone. Without "reviews" the route is left to the
// domain documents.
class FakeReviews {
 public:
  // Throws std::invalid_argument for a section of the wrong shape.
  void load(const JSONValue& reviews, const JSONValue& options);
  bool loaded() const noexcept { return reviews_.isObject(); }

  // The answer of a review read at the moment and in the zone of `clock`;
  // none for any other request or when nothing is loaded.
  std::optional<FakeAnswer> answer(const FakeRequest& request, const TemplateClock& clock) const;

  // The document for `period` and `day` seen from the moment of `clock`,
  // templates expanded. A day that is no "yyyy-MM-dd" date gives none.
  std::optional<JSONValue> document(const std::string& period, const std::string& day,
                                    const TemplateClock& clock) const;

 private:
  JSONValue reviews_;
  std::int64_t weeks_ = 0;
  bool currentWeekEmpty_ = false;
};

}  // namespace kw::fake
