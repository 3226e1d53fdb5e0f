#include "tests/fakebackend/FakeRecordDetails.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "tests/fakebackend/FakeBackend.h"
#include "tests/fakebackend/FakeDomainPlane.h"

namespace kw::fake {

namespace {

constexpr const char* kUnclassified = "unclassified";
constexpr const char* kPalette[] = {"#3366ff", "#e0803a", "#2f9e6e", "#9b59b6", "#c0392b", "#16a085", "#7f8c8d"};

// Objects of the patch merge into those of the target, member by member;
// every other value replaces.
void merge(JSONValue& target, const JSONValue& patch) {
  JSONValue::Object* into = target.mutableObject();
  if (!into || !patch.isObject()) {
    target = patch;
    return;
  }
  for (const auto& [name, value] : patch.dictionary()) merge((*into)[name], value);
}

JSONValue member(const JSONValue& value, std::string_view name) {
  const JSONValue* found = value.find(name);
  return found ? *found : JSONValue();
}

double minutesOf(const JSONValue& record) {
  return std::max(0.0, (record.number("endAt", 0) - record.number("startAt", 0)) / 60000.0);
}

// One line of a distribution, its records in the order given.
JSONValue line(const std::string& id, const std::string& name, const std::string& color,
               const std::vector<const JSONValue*>& records) {
  JSONValue::Array rows;
  double minutes = 0;
  double last = 0;
  for (const JSONValue* record : records) {
    rows.push_back(*record);
    minutes += record->number("minutes", 0);
    last = std::max(last, record->number("endAt", 0));
  }
  return JSONValue::object({{"id", id},
                            {"name", name},
                            {"aliases", JSONValue::Array{}},
                            {"color", color},
                            {"minutes", minutes},
                            {"lastActivityAt", last},
                            {"records", JSONValue(std::move(rows))}});
}

// The week's distribution around its lines, with the domain document's
// envelope for the route when the scenario has one.
JSONValue distribution(const FakeDomainPlane& domain, const std::string& route, JSONValue::Array lines,
                       const TemplateClock& clock, JSONValue::Object defaults) {
  double total = 0;
  for (const JSONValue& entry : lines) total += entry.number("minutes", 0);
  JSONValue::Object answer = std::move(defaults);
  if (auto found = domain.documents.find(route); found != domain.documents.end() && found->second.isObject()) {
    for (const auto& [name, value] : found->second.dictionary()) answer.insert_or_assign(name, value);
  }
  answer.insert_or_assign(
      "distribution",
      JSONValue::object({{"range", "week"},
                         {"from", expandTemplates(JSONValue("{{day-6|ms}}"), clock)},
                         {"to", expandTemplates(JSONValue("{{day+1|ms}}"), clock)},
                         {"totalMinutes", total},
                         {"lines", JSONValue(std::move(lines))}}));
  return JSONValue(std::move(answer));
}

}  // namespace

void FakeRecordDetails::load(const JSONValue& section, const JSONValue& matterDays) {
  loaded_ = false;
  if (section.isNull()) return;
  if (!section.isObject()) throw std::invalid_argument("recordDetails: not an object");
  if (!matterDays.isNull() && !matterDays.isArray()) throw std::invalid_argument("matterDays: not a list of pages");
  section_ = section;
  days_ = matterDays.isNull() ? JSONValue(JSONValue::Array{}) : matterDays;
  loaded_ = true;
}

std::vector<FakeRecordDetails::Card> FakeRecordDetails::cards(const TemplateClock& clock) const {
  std::vector<Card> made;
  const JSONValue pages = expandTemplates(days_, clock);
  for (std::size_t index = 0; index < pages.values().size(); ++index) {
    for (const JSONValue& day : pages.values()[index].list("days")) {
      for (const JSONValue& matter : day.list("matters")) {
        for (const JSONValue& record : matter.list("records")) {
          Card card{record, matter, day.text("logicalDay", ""), index == 0};
          JSONValue::Object& row = *card.record.mutableObject();
          row.insert_or_assign("logicalDay", card.logicalDay);
          row.insert_or_assign("minutes", minutesOf(record));
          made.push_back(std::move(card));
        }
      }
    }
  }
  return made;
}

JSONValue FakeRecordDetails::detail(const Card& card, const TemplateClock& clock) const {
  const std::string id = card.record.text("cardId", "");
  const JSONValue startAt = member(card.record, "startAt");
  const JSONValue endAt = member(card.record, "endAt");
  const std::string title = card.record.text("title", "");
  const std::string device = "dev_demo";
  const JSONValue fact = JSONValue::object({{"id", "fact_" + id},
                                            {"source", "screen"},
                                            {"kind", "app"},
                                            {"occurredAt", startAt},
                                            {"logicalDay", card.logicalDay},
                                            {"confidence", 0.7},
                                            {"summary", card.matter.text("name", "")},
                                            {"createdAt", startAt}});
  const JSONValue observation = JSONValue::object({{"id", "obs_" + id},
                                                   {"startAt", startAt},
                                                   {"endAt", endAt},
                                                   {"logicalDay", card.logicalDay},
                                                   {"summary", title},
                                                   {"confidence", 0.7},
                                                   {"sourceFactIds", JSONValue::array({"fact_" + id})},
                                                   {"labels", JSONValue::Array{}},
                                                   {"createdAt", endAt}});
  JSONValue made = JSONValue::object(
      {{"id", id},
       {"kind", "card"},
       {"batch", JSONValue::object({{"id", "batch_" + id},
                                    {"startAt", startAt},
                                    {"endAt", endAt},
                                    {"logicalDay", card.logicalDay},
                                    {"status", "analyzed"},
                                    {"sourcePolicy", "periodic_screen"},
                                    {"reason", nullptr},
                                    {"createdAt", startAt},
                                    {"updatedAt", endAt},
                                    {"sourceDeviceId", device}})},
       {"card", JSONValue::object({{"id", id},
                                   {"startAt", startAt},
                                   {"endAt", endAt},
                                   {"logicalDay", card.logicalDay},
                                   {"title", title},
                                   {"summary", card.matter.text("checkpoint", "")},
                                   {"category", section_.text("category", "work")},
                                   {"context", "work"},
                                   {"confidence", 0.8},
                                   {"observationIds", JSONValue::array({"obs_" + id})},
                                   {"metadata", nullptr},
                                   {"createdAt", endAt},
                                   {"sourceDeviceId", device}})},
       {"title", title},
       {"subtitle", card.matter.text("name", "")},
       {"factCount", 1},
       {"artifactCount", 0},
       {"observationCount", 1},
       {"facts", JSONValue::array({fact})},
       {"observations", JSONValue::array({observation})},
       {"latestAnalysisRun", nullptr},
       {"sourceLabel", section_.text("sourceLabel", "")},
       {"agentSummaryCounts", JSONValue::Array{}},
       {"artifacts", JSONValue::Array{}},
       {"evidenceRetentionDays", member(section_, "evidenceRetentionDays")}});
  JSONValue::Object& members = *made.mutableObject();
  if (const std::optional<double> days = members["evidenceRetentionDays"].number()) {
    if (endAt.number().value_or(0) < static_cast<double>(clock.nowMillis) - *days * 86400000.0) {
      members["facts"] = JSONValue::Array{};
      members["factCount"] = 0;
    }
  } else {
    members.erase("evidenceRetentionDays");
  }
  if (const JSONValue* cards = section_.find("cards")) {
    if (const JSONValue* patch = cards->find(id)) merge(made, *patch);
  }
  return made;
}

JSONValue FakeRecordDetails::matters(const std::vector<Card>& cards, const TemplateClock& clock,
                                     const FakeDomainPlane& domain) const {
  std::vector<std::string> order;
  std::map<std::string, std::pair<std::string, std::vector<const JSONValue*>>> byMatter;
  std::vector<const JSONValue*> unclassified;
  for (const Card& card : cards) {
    if (!card.inWeek) continue;
    const std::string cardId = card.record.text("cardId", "");
    bool left = false;
    for (const JSONValue& id : section_.list("unclassified")) left = left || id.text() == cardId;
    if (left) {
      unclassified.push_back(&card.record);
      continue;
    }
    const std::string matterId = card.matter.text("id", "");
    auto [entry, added] = byMatter.try_emplace(matterId, card.matter.text("name", ""), std::vector<const JSONValue*>{});
    if (added) order.push_back(matterId);
    entry->second.second.push_back(&card.record);
  }
  JSONValue::Array lines;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const auto& [name, records] = byMatter[order[i]];
    lines.push_back(line(order[i], name, kPalette[i % std::size(kPalette)], records));
  }
  if (!unclassified.empty()) lines.push_back(line(kUnclassified, "未归类记录", "#9aa0a6", unclassified));
  return distribution(domain, "v1/activity/matters", std::move(lines), clock,
                      {{"revision", 1}, {"enabled", true}, {"state", "running"}});
}

JSONValue FakeRecordDetails::worklines(const std::vector<Card>& cards, const TemplateClock& clock,
                                       const FakeDomainPlane& domain) const {
  const JSONValue::Array& configured = section_.list("worklines");
  std::vector<std::vector<const JSONValue*>> records(configured.size());
  std::vector<const JSONValue*> unclassified;
  for (const Card& card : cards) {
    if (!card.inWeek) continue;
    const std::string matterId = card.matter.text("id", "");
    std::size_t index = configured.size();
    for (std::size_t i = 0; i < configured.size() && index == configured.size(); ++i) {
      for (const JSONValue& id : configured[i].list("matterIds")) {
        if (id.text() == matterId) index = i;
      }
    }
    (index < configured.size() ? records[index] : unclassified).push_back(&card.record);
  }
  JSONValue::Array lines;
  for (std::size_t i = 0; i < configured.size(); ++i) {
    if (records[i].empty()) continue;
    const JSONValue& workline = configured[i];
    JSONValue made = line(workline.text("id", ""), workline.text("name", ""),
                          workline.text("color", kPalette[i % std::size(kPalette)]), records[i]);
    made.mutableObject()->insert_or_assign("scope", "project");
    lines.push_back(std::move(made));
  }
  if (!unclassified.empty()) lines.push_back(line(kUnclassified, "未归类", "#9aa0a6", unclassified));
  return distribution(domain, "v1/activity/worklines", std::move(lines), clock, {{"revision", 1}});
}

std::optional<FakeAnswer> FakeRecordDetails::answer(const FakeRequest& request, const TemplateClock& clock,
                                                    const FakeDomainPlane& domain) const {
  if (!loaded_ || request.method != "GET") return std::nullopt;
  const std::string& route = request.route;
  if (route == "v1/activity/detail") {
    const std::string id = request.queryItem("id").value_or("");
    for (const Card& card : cards(clock)) {
      if (card.record.text("cardId", "") == id) return FakeAnswer::domain(JSONValue::object({{"detail", detail(card, clock)}}));
    }
    return std::nullopt;
  }
  if (request.queryItem("range") != std::optional<std::string>("week") || request.queryItem("sourceDeviceId")) {
    return std::nullopt;
  }
  if (route == "v1/activity/matters") return FakeAnswer::domain(matters(cards(clock), clock, domain));
  if (route == "v1/activity/worklines") return FakeAnswer::domain(worklines(cards(clock), clock, domain));
  return std::nullopt;
}

}  // namespace kw::fake
