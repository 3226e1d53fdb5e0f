#include "tools/petmotion/PetMotionPlot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kw {

namespace {

struct Lane {
  const char* label;
  const char* key;
  bool post;
  double low;
  double high;
  const char* colour;
};

const std::vector<Lane>& lanes() {
  static const std::vector<Lane> list = {
      {"head turn (AngleX)", "ParamAngleX", false, -30, 30, "#1f77b4"},
      {"head nod (AngleY)", "ParamAngleY", false, -30, 30, "#ff7f0e"},
      {"head tilt (AngleZ)", "ParamAngleZ", false, -30, 30, "#2ca02c"},
      {"eye open (L)", "ParamEyeLOpen", false, 0, 1, "#d62728"},
      {"eye ball X", "ParamEyeBallX", false, -1, 1, "#9467bd"},
      {"mouth open", "ParamMouthOpenY", false, 0, 1, "#8c564b"},
      {"mouth form", "ParamMouthForm", false, -1, 1, "#e377c2"},
      {"brows", "ParamBrowLForm", false, -1, 1, "#7f7f7f"},
      {"body lean", "ParamBodyAngleZ1", true, -10, 10, "#bcbd22"},
      {"body turn", "ParamBodyAngleX", true, -10, 10, "#17becf"},
  };
  return list;
}

std::string number(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f", v);
  return buffer;
}

std::string escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (c == '&') {
      out += "&amp;";
    } else if (c == '"') {
      out += "&quot;";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string petMotionSVG(const std::vector<PetMotionFrame>& frames, const PetMotionTimeline& timeline) {
  const double left = 150;
  const double top = 60;
  const double width = 1400;
  const double laneHeight = 70;
  const double seconds = std::max(timeline.seconds, 1.0);
  const double height = top + laneHeight * static_cast<double>(lanes().size()) + 40;
  auto xOf = [&](double t) { return left + width * t / seconds; };

  std::string svg;
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(left + width + 20) + "\" height=\"" +
         number(height) + "\" font-family=\"sans-serif\" font-size=\"12\">\n";
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  svg += "<text x=\"" + number(left) + "\" y=\"18\" font-size=\"14\">Brannock idle director, seed " +
         escape(timeline.seed) + ", persona " + escape(timeline.persona) + ", " + number(timeline.fps) +
         " frames per second</text>\n";

  // Input marks.
  for (const auto& step : timeline.steps) {
    const double x0 = xOf(step.from);
    const double x1 = std::max(xOf(step.to), x0 + 2);
    svg += "<rect x=\"" + number(x0) + "\" y=\"" + number(top - 6) + "\" width=\"" + number(x1 - x0) + "\" height=\"" +
           number(laneHeight * static_cast<double>(lanes().size()) + 6) + "\" fill=\"#f0f0ff\"/>\n";
    std::string label = step.kind;
    if (!step.text.empty() && step.kind != "say") label += " " + step.text;
    svg +=
        "<text x=\"" + number(x0) + "\" y=\"" + number(top - 12) + "\" font-size=\"10\">" + escape(label) + "</text>\n";
  }
  // Time axis every 10 seconds.
  for (double t = 0; t <= seconds + 1e-9; t += 10) {
    svg += "<line x1=\"" + number(xOf(t)) + "\" x2=\"" + number(xOf(t)) + "\" y1=\"" + number(top) + "\" y2=\"" +
           number(top + laneHeight * static_cast<double>(lanes().size())) + "\" stroke=\"#ddd\"/>\n";
    svg += "<text x=\"" + number(xOf(t) - 8) + "\" y=\"" + number(height - 15) + "\">" + number(t) + "s</text>\n";
  }
  for (std::size_t i = 0; i < lanes().size(); ++i) {
    const Lane& lane = lanes()[i];
    const double y0 = top + laneHeight * static_cast<double>(i);
    const double span = lane.high - lane.low;
    auto yOf = [&](double v) {
      const double u = std::clamp((v - lane.low) / span, 0.0, 1.0);
      return y0 + laneHeight - 6 - u * (laneHeight - 12);
    };
    svg += "<text x=\"8\" y=\"" + number(y0 + laneHeight / 2) + "\">" + escape(lane.label) + "</text>\n";
    svg += "<text x=\"" + number(left - 30) + "\" y=\"" + number(y0 + 12) + "\" font-size=\"9\" fill=\"#888\">" +
           number(lane.high) + "</text>\n";
    svg += "<text x=\"" + number(left - 30) + "\" y=\"" + number(y0 + laneHeight - 4) +
           "\" font-size=\"9\" fill=\"#888\">" + number(lane.low) + "</text>\n";
    svg += "<line x1=\"" + number(left) + "\" x2=\"" + number(left + width) + "\" y1=\"" + number(y0 + laneHeight) +
           "\" y2=\"" + number(y0 + laneHeight) + "\" stroke=\"#ccc\"/>\n";
    std::string points;
    for (const auto& frame : frames) {
      const auto& map = lane.post ? frame.post : frame.pre;
      auto it = map.find(lane.key);
      const double v = it == map.end() ? 0 : it->second;
      points += number(xOf(frame.t)) + "," + number(yOf(v)) + " ";
    }
    svg += "<polyline fill=\"none\" stroke-width=\"1\" stroke=\"" + std::string(lane.colour) + "\" points=\"" + points +
           "\"/>\n";
  }
  svg += "</svg>\n";
  return svg;
}

}  // namespace kw
