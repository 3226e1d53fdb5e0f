#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/session/NativeBackendRoute.h"
#include "backend/transport/BackendClient.h"

namespace kw {
namespace {

using Route = NativeBackendRoute;
using Method = NativeBackendRoute::Method;

// Every route and its path literal, in declaration order.
const std::vector<std::pair<Route, std::string>> kPaths = {
    {Route::capabilityOffersAnswer, "v1/capability-offers/answer"},
    {Route::music, "v1/music"},
    {Route::musicPermission, "v1/music/permission"},
    {Route::userScheduleEventkit, "v1/user-schedule/eventkit"},
    {Route::characterFeed, "v1/character/feed"},
    {Route::characterFeedReply, "v1/character/feed/reply"},
    {Route::characterFeedSeen, "v1/character/feed/seen"},
    {Route::touchSummon, "v1/touch/summon"},
    {Route::touchMoved, "v1/touch/moved"},
    {Route::profileExport, "v1/profile/export"},
    {Route::profileExportRows, "v1/profile/export/rows"},
    {Route::modelConfiguration, "v1/model/configuration"},
    {Route::integrationsWebhook, "v1/integrations/webhook"},
    {Route::integrationsWebhookDeliveries, "v1/integrations/webhook/deliveries"},
    {Route::integrationsWebhookDelivery, "v1/integrations/webhook/delivery"},
    {Route::integrationsWebhookStart, "v1/integrations/webhook/start"},
    {Route::integrationsWebhookResult, "v1/integrations/webhook/result"},
    {Route::integrationsWebhookTest, "v1/integrations/webhook/test"},
    {Route::agentWaits, "v1/agent-waits"},
    {Route::deliveries, "v1/deliveries"},
    {Route::deliveriesClaim, "v1/deliveries/claim"},
    {Route::deliveriesAck, "v1/deliveries/ack"},
    {Route::deliveriesCancel, "v1/deliveries/cancel"},
    {Route::activityComments, "v1/activity/comments"},
    {Route::activityCommentsReceipt, "v1/activity/comments/receipt"},
    {Route::activityArtifact, "v1/activity/artifact"},
    {Route::deviceReads, "v1/device/reads"},
    {Route::deviceReadsResult, "v1/device/reads/result"},
    {Route::presence, "v1/presence"},
    {Route::activityCapture, "v1/activity/capture"},
    {Route::activityBatches, "v1/activity/batches"},
    {Route::activityReceipt, "v1/activity/receipt"},
    {Route::activityMatters, "v1/activity/matters"},
    {Route::activityMattersDays, "v1/activity/matters/days"},
    {Route::activityReview, "v1/activity/review"},
    {Route::characterHistory, "v1/character/history"},
    {Route::characterRelationship, "v1/character/relationship"},
    {Route::settings, "v1/settings"},
    {Route::character, "v1/character"},
    {Route::chatSessions, "v1/chat/sessions"},
    {Route::memoryClear, "v1/memory/clear"},
    {Route::memoryItemsForget, "v1/memory/items/forget"},
    {Route::memoryItemsUndo, "v1/memory/items/undo"},
    {Route::history, "v1/history"},
    {Route::historyDetail, "v1/history/detail"},
    {Route::historyReceipt, "v1/history/receipt"},
    {Route::historyOperations, "v1/history/operations"},
    {Route::onboarding, "v1/onboarding"},
    {Route::onboardingOccupation, "v1/onboarding/occupation"},
    {Route::onboardingAddress, "v1/onboarding/address"},
    {Route::privacyModelSharing, "v1/privacy/model-sharing"},
    {Route::activityTimeline, "v1/activity/timeline"},
    {Route::activityDetail, "v1/activity/detail"},
    {Route::activityWorklines, "v1/activity/worklines"},
    {Route::activityRecap, "v1/activity/recap"},
    {Route::activityOperations, "v1/activity/operations"},
    {Route::activityOperationsReceipt, "v1/activity/operations/receipt"},
    {Route::activityWorklinesCatalog, "v1/activity/worklines/catalog"},
    {Route::activityRecapJobs, "v1/activity/recap/jobs"},
    {Route::activityRecapJobsReceipt, "v1/activity/recap/jobs/receipt"},
    {Route::activityReprocess, "v1/activity/reprocess"},
    {Route::activityReprocessReceipt, "v1/activity/reprocess/receipt"},
    {Route::chatProgress, "v1/chat/progress"},
    {Route::activityNow, "v1/activity/now"},
};

// The routes that are read and written, and the one sent by nobody; of the
// rest, these are written only, and all others read only.
const std::set<Route::Case> kReadAndWrite = {
    Route::profileExport,        Route::modelConfiguration, Route::integrationsWebhook, Route::presence,
    Route::activityCapture,      Route::settings,           Route::character,           Route::onboarding,
    Route::onboardingOccupation, Route::onboardingAddress,  Route::privacyModelSharing};
const std::set<Route::Case> kSentByNobody = {Route::historyReceipt};
const std::set<Route::Case> kWriteOnly = {Route::capabilityOffersAnswer,
                                          Route::music,
                                          Route::musicPermission,
                                          Route::userScheduleEventkit,
                                          Route::characterFeedReply,
                                          Route::characterFeedSeen,
                                          Route::touchSummon,
                                          Route::touchMoved,
                                          Route::integrationsWebhookStart,
                                          Route::integrationsWebhookResult,
                                          Route::integrationsWebhookTest,
                                          Route::agentWaits,
                                          Route::deliveriesClaim,
                                          Route::deliveriesAck,
                                          Route::deliveriesCancel,
                                          Route::activityComments,
                                          Route::deviceReadsResult,
                                          Route::activityBatches,
                                          Route::memoryClear,
                                          Route::memoryItemsForget,
                                          Route::memoryItemsUndo,
                                          Route::historyOperations,
                                          Route::activityOperations,
                                          Route::activityRecapJobs,
                                          Route::activityReprocess};
const std::set<Route::Case> kLargeAnswers = {Route::profileExportRows, Route::integrationsWebhookDeliveries};
const std::set<Route::Case> kNoGenerationEcho = {
    Route::capabilityOffersAnswer, Route::characterFeed, Route::characterFeedReply,
    Route::characterFeedSeen,      Route::memoryClear,   Route::memoryItemsForget,
    Route::memoryItemsUndo};

TEST(NativeBackendRoute, EveryRouteWithItsPathMethodsCapAndEcho) {
  ASSERT_EQ(Route::all().size(), kPaths.size());
  std::set<std::string> paths;
  for (std::size_t i = 0; i < kPaths.size(); ++i) {
    const auto& [route, path] = kPaths[i];
    SCOPED_TRACE(path);
    EXPECT_EQ(Route::all()[i], route);
    EXPECT_EQ(route.path(), path);
    EXPECT_TRUE(paths.insert(path).second) << "two routes share the path";
    const bool both = kReadAndWrite.contains(route.value());
    const bool neither = kSentByNobody.contains(route.value());
    const bool writeOnly = kWriteOnly.contains(route.value());
    EXPECT_EQ(route.sentWith(Method::get), both || (!neither && !writeOnly));
    EXPECT_EQ(route.sentWith(Method::post), both || writeOnly);
    EXPECT_EQ(route.answerCap(), kLargeAnswers.contains(route.value()) ? 3145728u : 1048576u);
    EXPECT_EQ(route.checksGeneration(), !kNoGenerationEcho.contains(route.value()));
  }
}

// The transport applies the cap and the generation echo by path until its
// calls take the route itself: both must answer the same for every route.
TEST(NativeBackendRoute, TransportAgreesWithTheTable) {
  for (Route route : Route::all()) {
    SCOPED_TRACE(route.path());
    EXPECT_EQ(BackendClient::answerCap(route.path()), route.answerCap());
    EXPECT_EQ(BackendClient::isGenerationExempt(route.path()), !route.checksGeneration());
  }
}

}  // namespace
}  // namespace kw
