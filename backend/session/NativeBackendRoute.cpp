#include "backend/session/NativeBackendRoute.h"

#include <array>
#include <utility>

namespace kw {

namespace {

enum Methods : std::uint8_t { neither = 0, getOnly = 1, postOnly = 2, getAndPost = 3 };
enum Cap : std::uint8_t { standard, large };
enum Echo : std::uint8_t { echoed, unchecked };

struct RouteRow {
  std::string_view path;
  Methods methods;
  Cap cap;
  Echo echo;
};

// One row per case, in declaration order.
constexpr std::array<RouteRow, NativeBackendRoute::activityNow + 1> kRows{{
    {"v1/capability-offers/answer", postOnly, standard, unchecked},
    {"v1/music", postOnly, standard, echoed},
    {"v1/music/permission", postOnly, standard, echoed},
    {"v1/user-schedule/eventkit", postOnly, standard, echoed},
    {"v1/character/feed", getOnly, standard, unchecked},
    {"v1/character/feed/reply", postOnly, standard, unchecked},
    {"v1/character/feed/seen", postOnly, standard, unchecked},
    {"v1/touch/summon", postOnly, standard, echoed},
    {"v1/touch/moved", postOnly, standard, echoed},
    {"v1/profile/export", getAndPost, standard, echoed},
    {"v1/profile/export/rows", getOnly, large, echoed},
    {"v1/model/configuration", getAndPost, standard, echoed},
    {"v1/integrations/webhook", getAndPost, standard, echoed},
    {"v1/integrations/webhook/deliveries", getOnly, large, echoed},
    {"v1/integrations/webhook/delivery", getOnly, standard, echoed},
    {"v1/integrations/webhook/start", postOnly, standard, echoed},
    {"v1/integrations/webhook/result", postOnly, standard, echoed},
    {"v1/integrations/webhook/test", postOnly, standard, echoed},
    {"v1/agent-waits", postOnly, standard, echoed},
    {"v1/deliveries", getOnly, standard, echoed},
    {"v1/deliveries/claim", postOnly, standard, echoed},
    {"v1/deliveries/ack", postOnly, standard, echoed},
    {"v1/deliveries/cancel", postOnly, standard, echoed},
    {"v1/activity/comments", postOnly, standard, echoed},
    {"v1/activity/comments/receipt", getOnly, standard, echoed},
    {"v1/activity/artifact", getOnly, standard, echoed},
    {"v1/device/reads", getOnly, standard, echoed},
    {"v1/device/reads/result", postOnly, standard, echoed},
    {"v1/presence", getAndPost, standard, echoed},
    {"v1/activity/capture", getAndPost, standard, echoed},
    {"v1/activity/batches", postOnly, standard, echoed},
    {"v1/activity/receipt", getOnly, standard, echoed},
    {"v1/activity/matters", getOnly, standard, echoed},
    {"v1/activity/matters/days", getOnly, standard, echoed},
    {"v1/activity/review", getOnly, standard, echoed},
    {"v1/character/history", getOnly, standard, echoed},
    {"v1/character/relationship", getOnly, standard, echoed},
    {"v1/settings", getAndPost, standard, echoed},
    {"v1/character", getAndPost, standard, echoed},
    {"v1/chat/sessions", getOnly, standard, echoed},
    {"v1/memory/clear", postOnly, standard, unchecked},
    {"v1/memory/items/forget", postOnly, standard, unchecked},
    {"v1/memory/items/undo", postOnly, standard, unchecked},
    {"v1/history", getOnly, standard, echoed},
    {"v1/history/detail", getOnly, standard, echoed},
    {"v1/history/receipt", neither, standard, echoed},
    {"v1/history/operations", postOnly, standard, echoed},
    {"v1/onboarding", getAndPost, standard, echoed},
    {"v1/onboarding/occupation", getAndPost, standard, echoed},
    {"v1/onboarding/address", getAndPost, standard, echoed},
    {"v1/privacy/model-sharing", getAndPost, standard, echoed},
    {"v1/activity/timeline", getOnly, standard, echoed},
    {"v1/activity/detail", getOnly, standard, echoed},
    {"v1/activity/worklines", getOnly, standard, echoed},
    {"v1/activity/recap", getOnly, standard, echoed},
    {"v1/activity/operations", postOnly, standard, echoed},
    {"v1/activity/operations/receipt", getOnly, standard, echoed},
    {"v1/activity/worklines/catalog", getOnly, standard, echoed},
    {"v1/activity/recap/jobs", postOnly, standard, echoed},
    {"v1/activity/recap/jobs/receipt", getOnly, standard, echoed},
    {"v1/activity/reprocess", postOnly, standard, echoed},
    {"v1/activity/reprocess/receipt", getOnly, standard, echoed},
    {"v1/chat/progress", getOnly, standard, echoed},
    {"v1/activity/now", getOnly, standard, echoed},
}};

// A missing row would leave a case with an empty path.
static_assert([] {
  for (const RouteRow& row : kRows) {
    if (!row.path.starts_with("v1/")) return false;
  }
  return true;
}());

template <std::size_t... I>
constexpr std::array<NativeBackendRoute, sizeof...(I)> everyRoute(std::index_sequence<I...>) {
  return {NativeBackendRoute(static_cast<NativeBackendRoute::Case>(I))...};
}

constexpr std::array<NativeBackendRoute, kRows.size()> kAll = everyRoute(std::make_index_sequence<kRows.size()>());

}  // namespace

std::string_view NativeBackendRoute::path() const noexcept { return kRows[value_].path; }

bool NativeBackendRoute::sentWith(Method method) const noexcept {
  return (kRows[value_].methods & (method == Method::get ? getOnly : postOnly)) != 0;
}

std::size_t NativeBackendRoute::answerCap() const noexcept {
  return kRows[value_].cap == large ? largeAnswerCap : standardAnswerCap;
}

bool NativeBackendRoute::checksGeneration() const noexcept { return kRows[value_].echo == echoed; }

std::span<const NativeBackendRoute> NativeBackendRoute::all() noexcept { return kAll; }

}  // namespace kw
