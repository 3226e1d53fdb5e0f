#pragma once

#include <optional>

#include "tests/fakebackend/FakeScenario.h"

namespace kw::fake {

class FakeActivityPlane;
class FakeDomainPlane;
struct FakeRequest;

// The backend's analysis of the screen batches the client uploads, while
// FakeActivityPlane::analyseUploads is on: each upload becomes a periodic
// screen batch analysed into a card, shown first on the activity timeline
// and answered by the detail read under its batch id. The timeline item and
// the detail are the domain documents' first ones with the upload's ids.
// None for any other request, or while nothing was analysed.
std::optional<FakeAnswer> analysedUploadAnswer(const FakeRequest& request, const FakeActivityPlane& activity,
                                               const FakeDomainPlane& domain);

}  // namespace kw::fake
