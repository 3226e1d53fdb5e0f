#pragma once

#include <optional>
#include <string>
#include <vector>

#include "support/json/JSONValue.h"
#include "tests/fakebackend/FakeScenario.h"
#include "tests/fakebackend/FakeTemplates.h"

namespace kw::fake {

struct FakeRequest;
class FakeDomainPlane;

// The activity records behind the matter days (FakeMatterDays.h): the
// detail of every card the days list, and the week's matter and workline
// distributions that place the cards of the first page's days. Each detail
// is made from the card's row, its matter and its day, so that a record
// opened from the home page is the record the page showed; the scenario
// adds to or replaces members of single details where the demo needs more
// (observations, an attachment, evidence past its retention). Not
// thread-safe: the fake backend calls it under its own lock.
//
// In a scenario file, "recordDetails": {
//   "evidenceRetentionDays": days; a card that ended longer ago than that
//                            has no facts left, as the backend clears them,
//   "sourceLabel": text,
//   "category": the category of a card the scenario says nothing about,
//   "unclassified": [cardId, ...]   the week's matters leave these out of
//                                   their matter, in the line "unclassified",
//   "worklines": [{"id", "name", "color", "matterIds": [...]}, ...]; the
//                cards of the other matters go to the line "unclassified",
//   "cards": {cardId: members merged into the made detail (objects member
//            by member, every other value replaces)}}.
// A detail read for a card the days do not list, and a distribution read
// for another range, are left to the domain documents.
class FakeRecordDetails {
 public:
  // Throws std::invalid_argument for a section that is not an object, or
  // days that are not a list of pages.
  void load(const JSONValue& section, const JSONValue& matterDays);
  bool loaded() const noexcept { return loaded_; }

  // The answer of a detail or week distribution read; none for any other
  // request. `domain` gives the envelope (revision, state) of the
  // distribution routes' documents, so that a week read reports what a
  // today read does.
  std::optional<FakeAnswer> answer(const FakeRequest& request, const TemplateClock& clock,
                                   const FakeDomainPlane& domain) const;

 private:
  struct Card {
    JSONValue record;  // the day's row, expanded
    JSONValue matter;  // its matter, expanded
    std::string logicalDay;
    bool inWeek = false;  // on the first page's days
  };
  std::vector<Card> cards(const TemplateClock& clock) const;
  JSONValue detail(const Card& card, const TemplateClock& clock) const;
  JSONValue matters(const std::vector<Card>& cards, const TemplateClock& clock, const FakeDomainPlane& domain) const;
  JSONValue worklines(const std::vector<Card>& cards, const TemplateClock& clock,
                      const FakeDomainPlane& domain) const;

  bool loaded_ = false;
  JSONValue section_;
  JSONValue days_;
};

}  // namespace kw::fake
