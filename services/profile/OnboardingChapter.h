#pragma once

namespace kw {

// The chapters of the backend onboarding, in the order the user goes through
// them. Declared here, below the session that reports them, because the
// first-run state decides by them before any backend is bound.
enum class OnboardingChapter { meeting, settling, trust, connect, movein };

}  // namespace kw
