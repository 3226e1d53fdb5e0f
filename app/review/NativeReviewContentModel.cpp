#include "app/review/NativeReviewContentModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <unordered_map>
#include <utility>

#include "support/base/Numeric.h"
#include "support/localization/Localization.h"

namespace kw {

namespace {

using Model = NativeReviewContentModel;
using P = NativeReviewPresentation;
using Tag = P::Tag;

const JSONValue& nullValue() {
  static const JSONValue value;
  return value;
}

const JSONValue& member(const JSONValue& value, std::string_view key) {
  const JSONValue* found = value.find(key);
  return found ? *found : nullValue();
}

// A number from the document that no check vouched for: what is not a
// finite number reads 0.
double finiteNumber(const JSONValue& value, std::string_view key) {
  const double number = value.number(key, 0);
  return std::isfinite(number) ? number : 0;
}

double unit(double value) {
  if (!(value > 0)) return 0;
  return std::min(value, 1.0);
}

std::int64_t wholeHour(double value) {
  if (!std::isfinite(value)) return 0;
  return clampedInt64(value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text.append(separator);
    text += parts[i];
  }
  return text;
}

// The document's matters by id, for the lookups every row makes.
class Catalog {
 public:
  Catalog(const P& model) : model_(model) {
    for (const JSONValue& matter : model.response.list("matters")) {
      if (const std::string* id = member(matter, "id").string()) byID_.emplace(*id, &matter);
    }
  }
  const JSONValue* find(const JSONValue& id) const {
    if (const std::string* text = id.string()) {
      if (auto found = byID_.find(*text); found != byID_.end()) return found->second;
    }
    for (const JSONValue& matter : model_.response.list("matters")) {
      if (member(matter, "id") == id) return &matter;
    }
    return nullptr;
  }
  Tag tag(const JSONValue& id) const {
    if (id.isNull()) return Tag::unassigned();
    const JSONValue* matter = find(id);
    if (const std::string* tag = matter ? member(*matter, "tag").string() : nullptr; tag && !tag->empty()) {
      return Tag::named(*tag);
    }
    return Tag::ungrouped();
  }
  std::optional<std::string> project(const JSONValue& id) const {
    if (id.isNull()) return std::nullopt;
    const JSONValue* matter = find(id);
    if (!matter) return std::nullopt;
    if (const std::string* name = member(member(*matter, "project"), "name").string()) return *name;
    return std::nullopt;
  }

 private:
  const P& model_;
  std::unordered_map<std::string_view, const JSONValue*> byID_;
};

}  // namespace

const std::array<Model::RGB, 8> Model::palette = {{
    {111, 143, 90},
    {122, 106, 160},
    {154, 95, 122},
    {63, 143, 138},
    {85, 120, 154},
    {176, 138, 78},
    {160, 86, 75},
    {138, 122, 90},
}};

Model::NativeReviewContentModel(Presentation model, std::optional<Presentation> fallback) : model_(std::move(model)) {
  week_ = model_.isWeek();
  const JSONValue& ledger = member(model_.response, "ledger");
  total_ = finiteNumber(ledger, "yourMs");
  hasActivity_ = total_ > 0;
  const std::int64_t upcomingCount = model_.upcomingCount();
  const bool upcomingArray = member(model_.response, "upcoming").isArray();

  if (!hasActivity_) {
    if (upcomingCount < 1) {
      firstBlock_ = FirstBlock::empty;
      emptyTitle_ = L(week_ ? "这周没有记录" : "这天没有记录");
      emptyDetail_ = joined(model_.interests(), " · ");
    } else {
      firstBlock_ = FirstBlock::upcomingOnly;
      upcomingOnlyLine_ = L(week_ ? "这周还没有记录" : "今天还没有记录");
    }
    if (upcomingCount > 0) {
      periodBlock_ = PeriodBlock::none;
    } else if ((upcomingArray && week_) || fallback) {
      periodBlock_ = PeriodBlock::upcomingColumn;
    }
  } else {
    periodBlock_ = week_ ? PeriodBlock::weekActivity : PeriodBlock::dayActivity;
  }

  for (Presentation::Metric& metric : model_.metrics()) {
    if (hasActivity_ || metric.id == "agent") metrics_.push_back(std::move(metric));
  }
  upcoming_ = upcomingPanel(model_, std::nullopt);
  if (fallback) fallbackUpcoming_ = upcomingPanel(*fallback, L("这周接下来"));

  hours_ = model_.hours();
  if (!hasActivity_) return;
  const std::vector<Presentation::TagGroup> tagGroups = model_.tagGroups();
  const std::vector<Presentation::TagGroup> timelineGroups = model_.timelineGroups();
  buildTimeline(timelineGroups);
  buildHeatmap();
  for (const auto& group : timelineGroups) {
    double total = 0;
    for (const auto& row : group.rows) total += row.yourMs;
    GroupRow row{group.tag.id(), group.tag.name(), color(group.tag), unit(total / std::max(total_, 1.0)),
                 P::duration(total), ""};
    row.accessibleName = row.name + ", " + row.total;
    groups_.push_back(std::move(row));
  }
  static constexpr std::pair<const char*, const char*> contextKeys[] = {
      {"work", "工作"}, {"personal", "私事"}, {"leisure", "休闲"}, {"unclassified", "未分场景"}};
  const JSONValue& contexts = member(ledger, "contexts");
  for (const auto& [key, label] : contextKeys) {
    contexts_.push_back({key, L(label), P::duration(finiteNumber(contexts, key))});
  }
  rhythm_ = model_.rhythmHighlights();
  if (week_) {
    if (std::optional<std::string> late = model_.lateActivity()) lines_.push_back(std::move(*late));
  } else {
    lines_.push_back(model_.chatLine());
  }
  for (std::string& interest : model_.interests()) lines_.push_back(std::move(interest));
  buildTable(tagGroups);
}

// --- Colours ---

Model::Color Model::color(const Tag& tag) const {
  const int index = model_.colorIndex(tag);
  if (index < 0) return {-1, 0.55};
  return {index % 8, 1};
}

double Model::matterShade(const JSONValue& matterID) {
  const std::string* id = matterID.string();
  const std::uint64_t remainder = P::stableHash(id ? *id : std::string()) % 3;
  return 0.6 + 0.2 * static_cast<double>(remainder);
}

Model::Color Model::matterColor(const JSONValue& matterID) const {
  Color base = color(model_.tag(matterID));
  base.opacity *= matterShade(matterID);
  return base;
}

// --- Charts ---

std::vector<std::string> Model::axis(Presentation::HourRange hours) {
  std::vector<std::string> labels;
  for (std::int64_t hour = hours.lower; hour < hours.upper; ++hour) {
    if (hour % 2 != 0) {
      labels.emplace_back();
      continue;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%02lld", static_cast<long long>(((hour % 24) + 24) % 24));
    labels.emplace_back(text);
  }
  return labels;
}

Model::Span Model::place(const Segment& segment, double width) {
  if (!(width > 0)) return {};
  double x = segment.offset * width;
  if (!std::isfinite(x) || x > width) x = width;
  x = std::max(x, 0.0);
  double span = std::isfinite(segment.visible) ? std::max(width * segment.visible, 1.0) : width;
  span = std::min(span, width - x);
  return {x, std::max(span, 0.0)};
}

void Model::buildTimeline(const std::vector<Presentation::TagGroup>& timelineGroups) {
  const std::string day = member(model_.response, "ledger").text("logicalDay", "");
  const double lower = static_cast<double>(hours_.lower);
  const double upper = static_cast<double>(hours_.upper);
  const double span = std::max(upper - lower, 1.0);
  const Catalog catalog(model_);
  std::unordered_map<std::string, Color> colors;
  const auto colorOf = [&](const JSONValue& matterID) {
    const Tag tag = catalog.tag(matterID);
    auto found = colors.find(tag.id());
    if (found == colors.end()) found = colors.emplace(tag.id(), color(tag)).first;
    Color shaded = found->second;
    shaded.opacity *= matterShade(matterID);
    return shaded;
  };
  for (const auto& group : timelineGroups) {
    TimelineRow row;
    row.id = group.tag.id();
    row.name = group.tag.name();
    double total = 0;
    for (const auto& matter : group.rows) {
      total += matter.yourMs;
      const JSONValue& matterID = member(matter.matter, "matterId");
      const Color shaded = colorOf(matterID);
      const std::string help = matter.name + " · " + P::duration(matter.yourMs);
      for (const JSONValue& segment : matter.segments) {
        const double start = model_.hourFraction(finiteNumber(segment, "startAt"), day);
        const double end = model_.hourFraction(finiteNumber(segment, "endAt"), day);
        const double visible = std::max(std::min(end, upper) - std::max(start, lower), 0.0);
        row.segments.push_back({std::max(start - lower, 0.0) / span, visible / span, shaded, help});
      }
    }
    row.total = P::duration(total);
    row.accessibleName = row.name + " " + row.total;
    timeline_.push_back(std::move(row));
  }
}

void Model::buildHeatmap() {
  const Catalog catalog(model_);
  for (const JSONValue& day : model_.days()) {
    HeatRow row;
    row.day = day.text("logicalDay", "");
    row.label = P::weekday(row.day);
    // The day's hour entries by hour, read once.
    std::unordered_map<std::int64_t, std::vector<const JSONValue*>> byHour;
    for (const JSONValue& entry : day.list("hours")) byHour[wholeHour(entry.number("hour", 0))].push_back(&entry);
    for (std::int64_t hour = hours_.lower; hour < hours_.upper; ++hour) {
      HeatCell cell;
      cell.hour = hour;
      std::vector<std::pair<Tag, double>> totals;
      if (auto found = byHour.find(hour); found != byHour.end()) {
        for (const JSONValue* entry : found->second) {
          cell.ms += finiteNumber(*entry, "yourMs");
          for (const JSONValue& share : entry->list("matters")) {
            const double ms = finiteNumber(share, "yourMs");
            if (!(ms > 0)) continue;
            Tag tag = catalog.tag(member(share, "matterId"));
            auto total = std::find_if(totals.begin(), totals.end(), [&](const auto& t) { return t.first == tag; });
            if (total == totals.end()) {
              totals.emplace_back(std::move(tag), ms);
            } else {
              total->second += ms;
            }
          }
        }
      }
      double leading = 0;
      for (const auto& [tag, ms] : totals) {
        if (!cell.dominant || ms > leading || (ms == leading && tag.id() < cell.dominant->id())) {
          cell.dominant = tag;
          leading = ms;
        }
      }
      const std::string name = cell.dominant ? cell.dominant->name() : std::string();
      if (cell.dominant) {
        cell.color = color(*cell.dominant);
        cell.opacity = unit(cell.ms / 3600000.0);
      }
      char clock[32];
      std::snprintf(clock, sizeof clock, "%02lld:00", static_cast<long long>(((hour % 24) + 24) % 24));
      cell.help = std::string(clock) + " · " + name + " · " + P::duration(cell.ms);
      cell.accessibleName = name + " " + P::duration(cell.ms);
      row.cells.push_back(std::move(cell));
    }
    heatmap_.push_back(std::move(row));
  }
}

void Model::buildTable(const std::vector<Presentation::TagGroup>& tagGroups) {
  if (week_) {
    tableHeader_ = {L("事"),       L("周一"),       L("周二"),  L("周三"), L("周四"), L("周五"),
                    L("周六"),     L("周日"),       L("本周合计"), L("比上周"), L("现在的状态")};
  }
  const Catalog catalog(model_);
  const double largestDay = model_.maxDailyMs();
  const double total = std::max(total_, 1.0);
  const std::string completed = L("收尾");
  for (const auto& group : tagGroups) {
    MatterGroup table;
    table.id = group.tag.id();
    table.color = color(group.tag);
    double sum = 0;
    for (const auto& row : group.rows) sum += row.yourMs;
    if (group.tag.kind != Tag::Kind::unassigned) {
      std::string header = group.tag.name() + " · " + P::duration(sum);
      if (week_) header += " · " + P::delta(sum, group.previousMs, true);
      table.header = std::move(header);
    }
    for (const auto& row : group.rows) {
      const JSONValue& matterID = member(row.matter, "matterId");
      MatterRow line;
      line.id = row.id;
      line.name = row.name;
      line.unassigned = matterID.isNull();
      line.project = catalog.project(matterID);
      line.color = color(catalog.tag(matterID));
      line.color.opacity *= matterShade(matterID);
      line.amount = P::duration(row.yourMs);
      if (week_) {
        line.share = unit(row.yourMs / total);
        for (const double ms : row.dailyMs) {
          double height = ms * 32 / std::max(largestDay, 1.0);
          height = std::isfinite(height) ? std::clamp(height, 1.0, 32.0) : (height > 0 ? 32.0 : 1.0);
          line.dayBarHeights.push_back(height);
          line.dayBarHelp.push_back(P::duration(ms));
        }
        char percent[400];
        std::snprintf(percent, sizeof percent, "%.0f%%", row.yourMs / total * 100);
        line.percent = percent;
        line.change = weekDelta(row);
        if (!line.unassigned) line.status = model_.status(row.matter);
      } else {
        const std::optional<std::string> status = model_.status(row.matter);
        line.completed = status == completed;
        line.checkpoint = model_.checkpoint(matterID);
      }
      table.rows.push_back(std::move(line));
    }
    table_.push_back(std::move(table));
  }
}

std::string Model::weekDelta(const Presentation::Row& row) const {
  const JSONValue& matterID = member(row.matter, "matterId");
  double previous = 0;
  for (const JSONValue& entry : member(model_.response, "previous").list("matters")) {
    if (member(entry, "matterId") == matterID) previous += entry.number("yourMs", 0);
  }
  return P::delta(row.yourMs, previous, true);
}

std::optional<Model::UpcomingPanel> Model::upcomingPanel(const Presentation& presentation,
                                                         const std::optional<std::string>& title) {
  const bool week = presentation.isWeek();
  if (!member(presentation.response, "upcoming").isArray()) return std::nullopt;
  const std::int64_t count = presentation.upcomingCount();
  if (!week && count < 1) return std::nullopt;
  UpcomingPanel panel;
  panel.title = title ? *title : L(week ? "接下来" : "今天还有");
  panel.identifier = week ? "native-review-upcoming-week" : "native-review-upcoming-day";
  if (week && count == 0) {
    panel.emptyLine = L("这周后面没有安排");
    return panel;
  }
  for (auto& day : presentation.upcomingDays()) {
    UpcomingDay shown;
    shown.id = day.id;
    if (week) shown.heading = P::dayTitle(day.id);
    for (auto& item : day.items) {
      shown.items.push_back({std::move(item.id), std::move(item.time), std::move(item.title), std::move(item.source)});
    }
    panel.days.push_back(std::move(shown));
  }
  panel.more = presentation.upcomingMore();
  return panel;
}

}  // namespace kw
