#pragma once

// The "type" of each chat event the store sends while a turn runs and the
// character's chat stage acts on, spelled once for both: a misspelt type
// would compile and silently drop the event. The values are the events'
// own texts and never change.

namespace kw::chatEvent {

// A turn was submitted ("id": its operation).
inline constexpr char started[] = "started";
// The character's presence for the turn ("intent").
inline constexpr char presence[] = "presence";
// The reply is final ("text", "intent", and "asideIntent" when there is one).
inline constexpr char done[] = "done";
// The turn failed, or speech did.
inline constexpr char error[] = "error";
inline constexpr char voiceError[] = "voice-error";
// The turn was stopped.
inline constexpr char cancelled[] = "cancelled";

}  // namespace kw::chatEvent
