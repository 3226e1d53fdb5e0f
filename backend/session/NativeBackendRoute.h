#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kw {

// The one list of the backend's domain routes, with what the request
// builder applies to each: the methods it is sent with, the cap on its
// answer and whether the answer must echo the binding's generation. Session
// operations add calls, never routes.
//
// The transport's `BackendClient::application` still takes the path text
// and applies the cap and the generation echo by path (it also carries the
// chat job paths, which are no domain routes); a session operation sends
// `route.path()`, and the route table's test holds the transport's answer
// to the table's for every route.
class NativeBackendRoute {
 public:
  enum Case : std::uint8_t {
    capabilityOffersAnswer,
    music,
    musicPermission,
    userScheduleEventkit,
    characterFeed,
    characterFeedReply,
    characterFeedSeen,
    touchSummon,
    touchMoved,
    profileExport,
    profileExportRows,
    modelConfiguration,
    integrationsWebhook,
    integrationsWebhookDeliveries,
    integrationsWebhookDelivery,
    integrationsWebhookStart,
    integrationsWebhookResult,
    integrationsWebhookTest,
    agentWaits,
    deliveries,
    deliveriesClaim,
    deliveriesAck,
    deliveriesCancel,
    activityComments,
    activityCommentsReceipt,
    activityArtifact,
    deviceReads,
    deviceReadsResult,
    presence,
    activityCapture,
    activityBatches,
    activityReceipt,
    activityMatters,
    activityMattersDays,
    activityReview,
    characterHistory,
    characterRelationship,
    settings,
    character,
    chatSessions,
    memoryClear,
    memoryItemsForget,
    memoryItemsUndo,
    history,
    historyDetail,
    historyReceipt,
    historyOperations,
    onboarding,
    onboardingOccupation,
    onboardingAddress,
    privacyModelSharing,
    activityTimeline,
    activityDetail,
    activityWorklines,
    activityRecap,
    activityOperations,
    activityOperationsReceipt,
    activityWorklinesCatalog,
    activityRecapJobs,
    activityRecapJobsReceipt,
    activityReprocess,
    activityReprocessReceipt,
    chatProgress,
    activityNow,
  };

  enum class Method : std::uint8_t { get, post };

  static constexpr std::size_t standardAnswerCap = 1048576;  // 1 MiB
  static constexpr std::size_t largeAnswerCap = 3145728;     // 3 MiB, for the two bulk routes

  constexpr NativeBackendRoute(Case value) noexcept : value_(value) {}
  constexpr Case value() const noexcept { return value_; }

  // Relative to the binding's endpoint: no leading slash, always "v1/...".
  std::string_view path() const noexcept;
  // Whether some operation sends the route with `method`. One route is sent
  // with neither: it is listed so that no other route takes its path.
  bool sentWith(Method method) const noexcept;
  // The most bytes its answer body may hold.
  std::size_t answerCap() const noexcept;
  // Whether its answer must be an object whose "generation" is the
  // binding's generation.
  bool checksGeneration() const noexcept;

  // Every route, in declaration order.
  static std::span<const NativeBackendRoute> all() noexcept;

  friend constexpr bool operator==(NativeBackendRoute a, NativeBackendRoute b) noexcept = default;

 private:
  Case value_;
};

}  // namespace kw
