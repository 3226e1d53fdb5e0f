#include "support/music/NativeMusicTrack.h"

#include "support/text/Text.h"

namespace kw {

JSONValue NativeMusicTrack::value() const {
  return JSONValue::object({{"title", title}, {"artist", artist}, {"player", player}, {"startedAt", startedAt}});
}

bool operator==(const NativeMusicTrack& a, const NativeMusicTrack& b) {
  return a.startedAt == b.startedAt && a.player == b.player && text::canonicallyEqual(a.title, b.title) &&
         text::canonicallyEqual(a.artist, b.artist);
}

}  // namespace kw
