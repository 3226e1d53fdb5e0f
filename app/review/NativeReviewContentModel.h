#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/review/NativeReviewPresentation.h"

namespace kw {

// Everything the review page's content decides for one rendering, computed
// once from one presentation (and the current week's, shown beside last
// week): which blocks show, the tag colours and matter shades, the chart
// geometry as fractions of its track, the heat map's cells, the group and
// matter rows with their shares and texts, and the upcoming panels. The
// views only lay these out and paint them. Main thread (it reads the
// interface language).
class NativeReviewContentModel {
 public:
  using Presentation = NativeReviewPresentation;
  using Tag = Presentation::Tag;

  struct RGB {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
  };
  // The eight tag colours.
  static const std::array<RGB, 8> palette;

  // A colour: a palette entry, or the theme's secondary colour (index −1),
  // at an opacity.
  struct Color {
    int paletteIndex = -1;
    double opacity = 1;
    friend bool operator==(const Color&, const Color&) = default;
  };

  enum class FirstBlock { none, empty, upcomingOnly };
  enum class PeriodBlock { none, weekActivity, dayActivity, upcomingColumn };

  struct UpcomingItem {
    std::string id;
    std::optional<std::string> time;
    std::string title;
    std::optional<std::string> source;
  };
  struct UpcomingDay {
    std::string id;
    std::optional<std::string> heading;  // a week's days only
    std::vector<UpcomingItem> items;
  };
  struct UpcomingPanel {
    std::string title;
    std::string identifier;  // "native-review-upcoming-week" or "-day"
    // A week with nothing ahead says so instead of listing days.
    std::optional<std::string> emptyLine;
    std::vector<UpcomingDay> days;
    std::optional<std::string> more;
  };

  // One segment on a bar: where it starts and how much of the window it
  // covers, as fractions of the bar's width.
  struct Segment {
    double offset = 0;
    double visible = 0;
    Color color;
    std::string help;
  };
  // Offset and width in points on a bar `width` points wide: at least 1
  // point wide, and kept on the track (a segment past its end has no width).
  struct Span {
    double x = 0;
    double width = 0;
    friend bool operator==(const Span&, const Span&) = default;
  };
  static Span place(const Segment& segment, double width);

  struct TimelineRow {
    std::string id;  // the tag's id
    std::string name;
    std::string accessibleName;
    std::string total;
    std::vector<Segment> segments;
  };

  struct HeatCell {
    std::int64_t hour = 0;
    std::optional<Tag> dominant;
    double ms = 0;
    // The overlay's opacity over the inset cell; 0 without a dominant tag.
    double opacity = 0;
    Color color;
    std::string help;
    std::string accessibleName;
  };
  struct HeatRow {
    std::string day;
    std::string label;
    std::vector<HeatCell> cells;
  };

  struct GroupRow {
    std::string id;
    std::string name;
    Color color;
    double share = 0;  // of the period's total, 0 to 1
    std::string total;
    std::string accessibleName;
  };

  struct ContextRow {
    std::string key;
    std::string label;
    std::string time;
  };

  struct MatterRow {
    std::string id;
    std::string name;
    bool unassigned = false;
    std::optional<std::string> project;
    Color color;
    // Week rows.
    double share = 0;
    std::vector<double> dayBarHeights;  // points, 1 to 32
    std::vector<std::string> dayBarHelp;
    std::string amount;
    std::string percent;
    std::string change;
    std::optional<std::string> status;
    // Day rows.
    bool completed = false;
    std::string checkpoint;
  };
  struct MatterGroup {
    std::string id;
    // None for the unassigned group.
    std::optional<std::string> header;
    Color color;
    std::vector<MatterRow> rows;
  };

  NativeReviewContentModel(Presentation model, std::optional<Presentation> fallback);

  const Presentation& model() const { return model_; }
  bool isWeek() const { return week_; }
  bool hasActivity() const { return hasActivity_; }

  // --- Blocks ---
  FirstBlock firstBlock() const { return firstBlock_; }
  PeriodBlock periodBlock() const { return periodBlock_; }
  const std::string& emptyTitle() const { return emptyTitle_; }
  const std::string& emptyDetail() const { return emptyDetail_; }
  const std::string& upcomingOnlyLine() const { return upcomingOnlyLine_; }
  const std::vector<Presentation::Metric>& metrics() const { return metrics_; }
  // The panel of the shown period and, beside last week, this week's.
  const std::optional<UpcomingPanel>& upcoming() const { return upcoming_; }
  const std::optional<UpcomingPanel>& fallbackUpcoming() const { return fallbackUpcoming_; }

  // --- Colours ---
  Color color(const Tag& tag) const;
  static double matterShade(const JSONValue& matterID);
  Color matterColor(const JSONValue& matterID) const;

  // --- Charts ---
  Presentation::HourRange hours() const { return hours_; }
  // One label per hour of the window: "%02d" of the hour mod 24 for an
  // even hour, empty for an odd one.
  static std::vector<std::string> axis(Presentation::HourRange hours);
  const std::vector<TimelineRow>& timeline() const { return timeline_; }
  const std::vector<HeatRow>& heatmap() const { return heatmap_; }

  // --- Rows ---
  const std::vector<GroupRow>& groups() const { return groups_; }
  const std::vector<ContextRow>& contexts() const { return contexts_; }
  const std::vector<std::string>& rhythm() const { return rhythm_; }
  const std::vector<std::string>& lines() const { return lines_; }
  // The matter table's header labels (a week only: the matter, seven
  // days, this week, against last week, status).
  const std::vector<std::string>& tableHeader() const { return tableHeader_; }
  const std::vector<MatterGroup>& table() const { return table_; }

  // The upcoming panel of `presentation`, titled `title` (the period's own
  // title when none); none when it has nothing to show.
  static std::optional<UpcomingPanel> upcomingPanel(const Presentation& presentation,
                                                    const std::optional<std::string>& title);
  // The change of a matter row against the previous week.
  std::string weekDelta(const Presentation::Row& row) const;

 private:
  void buildTimeline(const std::vector<Presentation::TagGroup>& timelineGroups);
  void buildHeatmap();
  void buildTable(const std::vector<Presentation::TagGroup>& tagGroups);

  Presentation model_;
  bool week_ = false;
  bool hasActivity_ = false;
  double total_ = 0;
  FirstBlock firstBlock_ = FirstBlock::none;
  PeriodBlock periodBlock_ = PeriodBlock::none;
  std::string emptyTitle_;
  std::string emptyDetail_;
  std::string upcomingOnlyLine_;
  std::vector<Presentation::Metric> metrics_;
  std::optional<UpcomingPanel> upcoming_;
  std::optional<UpcomingPanel> fallbackUpcoming_;
  Presentation::HourRange hours_;
  std::vector<TimelineRow> timeline_;
  std::vector<HeatRow> heatmap_;
  std::vector<GroupRow> groups_;
  std::vector<ContextRow> contexts_;
  std::vector<std::string> rhythm_;
  std::vector<std::string> lines_;
  std::vector<std::string> tableHeader_;
  std::vector<MatterGroup> table_;
};

}  // namespace kw
