#include <fstream>
#include <functional>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "backend/domainwire/ActivityAnswers.h"
#include "backend/domainwire/BackendArtifactPart.h"
#include "backend/domainwire/MatterDocuments.h"
#include "backend/domainwire/NativeDomainWire.h"
#include "backend/domainwire/NativeReviewWire.h"
#include "backend/domainwire/ProfileDocuments.h"
#include "support/json/JSON.h"

namespace kw {
namespace {

namespace wire = NativeDomainWire;
using Validator = std::function<void(const JSONValue&)>;

JSONValue scenarioFile() {
  std::ifstream in(KW_DOMAIN_SCENARIO, std::ios::binary);
  return parseJSON(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
}

// The check the session applies to each route's answer.
std::map<std::string, Validator> validators(const std::string& generation) {
  return {
      {"v1/settings", wire::settings},
      {"v1/character", wire::character},
      {"v1/chat/sessions", wire::conversations},
      {"v1/history",
       [](const JSONValue& v) {
         wire::exact(v, {"generation", "entries", "nextCursor"});
         wire::historyPage(v);
       }},
      {"v1/history/detail",
       [](const JSONValue& v) {
         wire::exact(v, {"generation", "entry"});
         wire::historyEntry(*v.find("entry"), true);
       }},
      {"v1/activity/now", wire::activityNow},
      {"v1/activity/worklines/catalog", wire::activityCatalog},
      {"v1/activity/timeline", wire::activityTimeline},
      {"v1/activity/detail", wire::activityDetail},
      {"v1/activity/worklines", wire::activityWorklines},
      {"v1/activity/matters", wire::matters},
      {"v1/activity/matters/days", wire::matterDays},
      {"v1/activity/recap", wire::activityRecap},
      {"v1/activity/review", NativeReviewWire::validate},
      {"v1/activity/artifact",
       [generation](const JSONValue& v) {
         const JSONValue& part = *v.find("part");
         std::optional<std::uint64_t> index;
         if (part.isObject()) index = static_cast<std::uint64_t>(*part.find("index")->number());
         BackendArtifactPart(v, generation, v.find("artifactId")->text(), index);
       }},
      {"v1/activity/operations", wire::activityReceipt},
      {"v1/activity/operations/receipt", wire::activityReceipt},
      {"v1/activity/recap/jobs", [](const JSONValue& v) { wire::paidActivityReceipt(v, true); }},
      {"v1/activity/recap/jobs/receipt", [](const JSONValue& v) { wire::paidActivityReceipt(v, true); }},
      {"v1/activity/reprocess", [](const JSONValue& v) { wire::paidActivityReceipt(v, false); }},
      {"v1/activity/reprocess/receipt", [](const JSONValue& v) { wire::paidActivityReceipt(v, false); }},
      {"v1/character/relationship", wire::relationship},
      {"v1/character/history", wire::characterHistory},
  };
}

// Every answer the domain scenario queues passes the check of its route, and
// no route of it goes unchecked. (What the fake's stateful documents answer
// goes through the session itself in the operation tests.)
TEST(DomainFixtures, EveryQueuedAnswerPassesItsRoutesCheck) {
  const JSONValue scenario = scenarioFile();
  const std::string generation = scenario.find("account")->text("generation", "");
  const auto checks = validators(generation);
  std::size_t checked = 0;
  for (const auto& [route, entry] : scenario.find("routes")->dictionary()) {
    auto check = checks.find(route);
    ASSERT_NE(check, checks.end()) << route << " has no check";
    for (const JSONValue& answer : entry.list("answers")) {
      const JSONValue& document = *answer.find("json");
      EXPECT_EQ(document.text("generation", ""), generation) << answer.text("fixture", "");
      EXPECT_NO_THROW(check->second(document)) << route << " " << answer.text("fixture", "");
      ++checked;
    }
  }
  EXPECT_GT(checked, 0u);
}

}  // namespace
}  // namespace kw
