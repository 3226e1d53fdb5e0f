#include "tests/fakebackend/FakeUploadAnalysis.h"

#include <string>
#include <utility>

#include "tests/fakebackend/FakeActivityPlane.h"
#include "tests/fakebackend/FakeBackend.h"
#include "tests/fakebackend/FakeDomainPlane.h"

namespace kw::fake {

namespace {

JSONValue documentOf(const FakeDomainPlane& domain, const std::string& route) {
  auto found = domain.documents.find(route);
  return found == domain.documents.end() ? JSONValue() : found->second;
}

// `item` (a timeline item or a detail) as the analysis of the upload
// `batchId`: its batch and card carry the upload's ids.
JSONValue analysed(JSONValue item, const std::string& batchId) {
  JSONValue::Object* members = item.mutableObject();
  if (!members) return item;
  (*members)["id"] = JSONValue("item_" + batchId);
  if (JSONValue::Object* batch = (*members)["batch"].mutableObject()) {
    (*batch)["id"] = JSONValue(batchId);
    (*batch)["status"] = JSONValue("analyzed");
    (*batch)["sourcePolicy"] = JSONValue("periodic_screen");
  }
  if (JSONValue::Object* card = (*members)["card"].mutableObject()) (*card)["id"] = JSONValue("card_" + batchId);
  return item;
}

}  // namespace

std::optional<FakeAnswer> analysedUploadAnswer(const FakeRequest& request, const FakeActivityPlane& activity,
                                               const FakeDomainPlane& domain) {
  if (request.method != "GET" || activity.analysedBatches.empty()) return std::nullopt;
  if (request.route == "v1/activity/timeline") {
    JSONValue timeline = documentOf(domain, request.route);
    JSONValue::Object* members = timeline.mutableObject();
    if (!members || timeline.list("items").empty()) return std::nullopt;
    const JSONValue first = timeline.list("items").front();
    JSONValue::Array items;
    // Newest first, before what the account held already.
    for (auto id = activity.analysedBatches.rbegin(); id != activity.analysedBatches.rend(); ++id) {
      items.push_back(analysed(first, *id));
    }
    for (const JSONValue& item : timeline.list("items")) items.push_back(item);
    (*members)["items"] = JSONValue(std::move(items));
    return FakeAnswer::domain(std::move(timeline));
  }
  if (request.route == "v1/activity/detail") {
    const std::string id = request.queryItem("id").value_or("");
    for (const std::string& batchId : activity.analysedBatches) {
      if (batchId != id) continue;
      const JSONValue document = documentOf(domain, request.route);
      const JSONValue* detail = document.find("detail");
      if (!detail) return std::nullopt;
      return FakeAnswer::domain(JSONValue::object({{"detail", analysed(*detail, batchId)}}));
    }
  }
  return std::nullopt;
}

}  // namespace kw::fake
