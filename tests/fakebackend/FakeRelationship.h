#pragma once

#include <optional>
#include <string>

#include "support/json/JSONValue.h"
#include "tests/fakebackend/FakeScenario.h"
#include "tests/fakebackend/FakeTemplates.h"

namespace kw::fake {

struct FakeRequest;

// The relationship history a scenario asks for with "relationship":
// {"changes": n}: n changes over the last 56 days, newest first, paged by
// the request's "limit" with an opaque cursor, and a bond curve of the
// request's "days" ending today in the account's zone. The changes move
// the bond, the style's x and y or several at once, and one changes
// nothing the sheet shows. The curve rises with a dip and crosses two
// stages. Every value stays within the domain rules (which require an
// "id" on every change). Without the section the route is left to the scenario's routes.
class FakeRelationship {
 public:
  // Throws std::invalid_argument for a section that is not an object with
  // a "changes" count from 1 to 500.
  void load(const JSONValue& section);
  bool loaded() const noexcept { return changes_ > 0; }

  // The answer of a relationship read at `clock`; none for any other
  // request or when nothing is loaded.
  std::optional<FakeAnswer> answer(const FakeRequest& request, const TemplateClock& clock,
                                   const std::string& generation) const;

 private:
  int changes_ = 0;
};

}  // namespace kw::fake
