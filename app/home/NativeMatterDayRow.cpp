#include "app/home/NativeMatterDayRow.h"

#include <array>
#include <cmath>
#include <utility>

#include "support/base/Numeric.h"
#include "support/localization/Localization.h"

namespace kw {

namespace {

std::string localized(std::string_view key, std::string_view language, std::span<const std::string_view> arguments = {}) {
  return NativeLocalization::text(key, language, arguments);
}

struct ChipColors {
  BrannockColor text;
  BrannockColor fill;
};

ChipColors chipColors(std::string_view tag) {
  if (tag == "needs_decision") return {BrannockColor::white(), BrannockTheme::action()};
  if (tag == "stuck") {
    BrannockColor fill = BrannockTheme::warning();
    fill.alpha *= 0.1;
    return {BrannockTheme::warning(), fill};
  }
  // "waiting_result", "waiting_others", "wrapping_up" and any tag the
  // backend adds later.
  return {BrannockTheme::secondary(), BrannockTheme::inset()};
}

}  // namespace

NativeWorkbenchDetail nativeMatterDayOpen(const JSONValue& day, const NativeMatterDayTarget& target) {
  if (target.matterIndex) {
    const JSONValue::Array& matters = day.list("matters");
    if (*target.matterIndex < matters.size()) return NativeWorkbenchDetail::makeMatter(matters[*target.matterIndex]);
  }
  return NativeWorkbenchDetail::makeRecord(target.cardID);
}

std::optional<NativeMatterDayChip> nativeMatterDayBlocker(const JSONValue& thing, std::string_view language) {
  const JSONValue* tag = thing.find("blockerTag");
  const std::string* text = tag ? tag->string() : nullptr;
  if (!text || text->empty()) return std::nullopt;
  NativeMatterDayChip chip;
  chip.key = "matterDay.blocker." + *text;
  chip.text = localized(chip.key, language);
  const ChipColors colors = chipColors(*text);
  chip.textColor = colors.text;
  chip.fill = colors.fill;
  return chip;
}

std::string nativeMatterDayTimeTag(const JSONValue& thing, std::string_view language) {
  const JSONValue* tag = thing.find("timeTag");
  if (!tag) return {};
  const std::string kind = tag->text("kind", "");
  if (kind == "continued") return localized("接着昨天", language);
  if (kind != "paused") return {};
  const JSONValue* days = tag->find("days");
  const std::optional<double> number = days ? days->number() : std::nullopt;
  if (!number) return {};
  // The fraction is dropped; a count no integer holds shows nothing.
  const std::optional<std::int64_t> whole = exactInt64(std::trunc(*number));
  if (!whole) return {};
  const std::string count = std::to_string(*whole);
  const std::array<std::string_view, 1> arguments{count};
  return localized("搁了 %@ 天", language, arguments);
}

NativeMatterDayRow nativeMatterDayRow(const JSONValue& thing, bool compact, std::string_view mainTag,
                                      bool showsBlocker, std::string_view language) {
  NativeMatterDayRow row;
  row.compact = compact;
  row.name = thing.text("name", "");
  row.checkpoint = thing.text("checkpoint", "");
  row.checkpointMaxLines = compact ? 1 : 2;
  if (compact) row.tagText = std::string(mainTag);
  if (showsBlocker) row.blocker = nativeMatterDayBlocker(thing, language);
  row.timeTag = nativeMatterDayTimeTag(thing, language);
  return row;
}

}  // namespace kw
