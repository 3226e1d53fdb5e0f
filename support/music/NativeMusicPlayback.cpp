#include "support/music/NativeMusicPlayback.h"

#include <unicode/uchar.h>

#include <algorithm>

#include "support/text/Text.h"
#include "support/text/Whitespace.h"

namespace kw {

namespace {

constexpr std::size_t maxLabelUTF16 = 240;

// Characters that text decoded with the wrong encoding typically shows.
constexpr char32_t misdecoded[] = {U'\u00A3', U'\u00A5', U'\u20AC', U'\u02C6', U'\u00AB', U'\u00AC',
                                   U'\u00DF', U'\u03C0', U'\u00D3', U'\u00CC', U'\u00D9', U'\u00A2',
                                   U'\u00C3', U'\u00C0', U'\u00EF', U'\u00C2', U'\u00A4', U'\u00A6',
                                   U'\u00A8', U'\u00B1', U'\u00B5', U'\u00B6', U'\u00BF'};

// Whether `now` is at least `span` after `since`, without overflowing for
// clocks far apart.
bool atLeastAfter(std::int64_t now, std::int64_t since, std::int64_t span) {
  return now >= since &&
         static_cast<std::uint64_t>(now) - static_cast<std::uint64_t>(since) >= static_cast<std::uint64_t>(span);
}

const std::string* textMember(const JSONValue::Object& info, std::string_view key) {
  auto member = info.find(key);
  return member == info.end() ? nullptr : member->second.string();
}

bool sameTrack(const NativeMusicTrack& a, const NativeMusicTrack& b) {
  return a.player == b.player && text::canonicallyEqual(a.title, b.title) && text::canonicallyEqual(a.artist, b.artist);
}

}  // namespace

std::optional<std::string_view> NativeMusicPlayback::playerOf(std::string_view name) {
  for (const Source& source : sources) {
    if (source.notification == name) return source.player;
  }
  return std::nullopt;
}

std::vector<NativeMusicEvent> NativeMusicPlayback::receive(std::string_view name, const JSONValue::Object& info,
                                                           std::int64_t now) {
  const std::optional<std::string_view> player = playerOf(name);
  if (!player) return {};

  const std::string* state = textMember(info, "Player State");
  const std::string* title = textMember(info, "Name");
  const std::string* artist = textMember(info, "Artist");
  const bool playing = state && *state == "Playing" && title && artist && validLabel(*title) && validLabel(*artist);

  std::vector<NativeMusicEvent> events;
  if (!playing) {
    // One player's pause does not end what another one plays.
    if (!candidate || candidate->player != *player) return {};
    if (reported) events.push_back(NativeMusicEvent::ended());
    candidate.reset();
    reported = false;
    return events;
  }

  NativeMusicTrack track{std::string(text::trimWhitespacesAndNewlines(*title)),
                         std::string(text::trimWhitespacesAndNewlines(*artist)), std::string(*player), now};
  if (candidate && sameTrack(*candidate, track)) {
    // Repeated notifications keep the time the track was first seen.
    if (!reported && atLeastAfter(now, candidate->startedAt, listenedMilliseconds)) {
      reported = true;
      events.push_back(NativeMusicEvent::started(*candidate));
    }
    return events;
  }
  if (reported) events.push_back(NativeMusicEvent::ended());
  candidate = std::move(track);
  reported = false;
  return events;
}

std::vector<NativeMusicEvent> NativeMusicPlayback::tick(std::int64_t now) {
  if (!candidate || reported || !atLeastAfter(now, candidate->startedAt, listenedMilliseconds)) return {};
  reported = true;
  return {NativeMusicEvent::started(*candidate)};
}

std::vector<NativeMusicEvent> NativeMusicPlayback::stop() {
  std::vector<NativeMusicEvent> events;
  if (reported) events.push_back(NativeMusicEvent::ended());
  candidate.reset();
  reported = false;
  return events;
}

bool NativeMusicPlayback::validLabel(std::string_view label) {
  if (text::trimWhitespacesAndNewlines(label).empty()) return false;
  if (text::utf16Length(label) > maxLabelUTF16) return false;
  std::size_t scalars = 0;
  std::size_t suspicious = 0;
  for (std::size_t i = 0; i < label.size();) {
    // Ill-formed UTF-8 reads as U+FFFD and fails below.
    const char32_t c = text::nextScalar(label, i);
    const auto category = u_charType(static_cast<UChar32>(c));
    if (category == U_CONTROL_CHAR || category == U_FORMAT_CHAR || c == U'\uFFFD') return false;
    ++scalars;
    if (std::find(std::begin(misdecoded), std::end(misdecoded), c) != std::end(misdecoded)) ++suspicious;
  }
  // Below one in five: 5 * suspicious < scalars, without rounding.
  return suspicious < 3 || suspicious * 5 < scalars;
}

}  // namespace kw
