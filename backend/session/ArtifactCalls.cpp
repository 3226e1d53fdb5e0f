// The artifacts kept with activity records: a descriptor, or one part.
#include "backend/session/NativeBackendSession.h"
#include "backend/session/SessionCall.h"

namespace kw {

namespace {

Task<BackendArtifactPart> fetch(std::shared_ptr<BackendClient> client, std::string id,
                                std::optional<std::int64_t> part) {
  // No upper bound on the part here: the answer's "parts" bounds it.
  session::require(BackendArtifactPart::recordID(id) && (!part || *part >= 0), "invalid_artifact_query");
  session::QueryItems query{{"artifactId", id}};
  if (part) query.emplace_back("part", session::decimal(*part));
  auto call = session::read(*client, NativeBackendRoute::activityArtifact, std::move(query));
  JSONValue answer = co_await call;
  std::optional<std::uint64_t> asked;
  if (part) asked = static_cast<std::uint64_t>(*part);
  co_return BackendArtifactPart(answer, client->binding().generation, id, asked);
}

}  // namespace

Task<BackendArtifactPart> NativeBackendSession::artifact(std::string id, std::optional<std::int64_t> part) const {
  return fetch(client_, std::move(id), part);
}

}  // namespace kw
