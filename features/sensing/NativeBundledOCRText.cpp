#include "features/sensing/NativeBundledOCRText.h"

#include <algorithm>
#include <cmath>

#include "support/base/NativeError.h"

namespace {

constexpr std::size_t maximumBlocks = 4096;
constexpr std::size_t maximumTextBytes = 1'048'576;

[[noreturn]] void invalid() { throw kw::NativeError("invalid_bundled_ocr_response"); }

double finite(const kw::JSONValue& value) {
  const std::optional<double> number = value.isNumber() ? value.number() : std::nullopt;
  if (!number || !std::isfinite(*number)) invalid();
  return *number;
}

NativeBundledOCRText::Block blockFrom(const kw::JSONValue& element) {
  if (!element.isObject()) invalid();
  const kw::JSONValue* text = element.find("text");
  const kw::JSONValue* confidence = element.find("confidence");
  const kw::JSONValue* points = element.find("points");
  if (!text || !text->isString() || text->text().size() > maximumTextBytes) invalid();
  if (!confidence) invalid();
  finite(*confidence);
  if (!points || !points->isArray() || points->values().size() != 4) invalid();
  double minX = 0, maxX = 0, minY = 0, maxY = 0;
  bool first = true;
  for (const kw::JSONValue& point : points->values()) {
    if (!point.isArray() || point.values().size() != 2) invalid();
    const double x = finite(point.values()[0]);
    const double y = finite(point.values()[1]);
    minX = first ? x : std::min(minX, x);
    maxX = first ? x : std::max(maxX, x);
    minY = first ? y : std::min(minY, y);
    maxY = first ? y : std::max(maxY, y);
    first = false;
  }
  return {text->text(), minX, maxX - minX, maxY - minY};
}

double medianOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

std::vector<NativeBundledOCRText::Block> NativeBundledOCRText::ordered(std::vector<Block> blocks) {
  if (blocks.size() < 4) return blocks;
  std::vector<double> heights;
  for (const Block& b : blocks) heights.push_back(b.height);
  const double medianHeight = medianOf(heights);

  std::vector<const Block*> sorted;
  for (const Block& b : blocks) sorted.push_back(&b);
  std::stable_sort(sorted.begin(), sorted.end(), [](const Block* a, const Block* b) { return a->x < b->x; });

  // The widest vertical gap with at least two blocks on each side.
  double threshold = std::max(3 * medianHeight, 64.0);
  double reach = sorted[0]->x + sorted[0]->width;
  std::optional<std::size_t> split;
  for (std::size_t j = 1; j < sorted.size(); ++j) {
    const double gap = sorted[j]->x - reach;
    if (gap > threshold && j >= 2 && j <= sorted.size() - 2) {
      threshold = gap;
      split = j;
    }
    reach = std::max(reach, sorted[j]->x + sorted[j]->width);
  }
  if (!split) return blocks;

  const double splitX = sorted[*split]->x;
  std::vector<double> widths;
  for (const Block& b : blocks) {
    if (b.x >= splitX) widths.push_back(b.width);
  }
  // Only a column of lines is a column: narrow items on the right (numbers,
  // short labels) stay where the helper put them.
  if (medianOf(widths) < 4 * medianHeight) return blocks;
  std::vector<Block> left, right;
  for (Block& b : blocks) (b.x < splitX ? left : right).push_back(std::move(b));
  std::vector<Block> result = ordered(std::move(left));
  std::vector<Block> rest = ordered(std::move(right));
  result.insert(result.end(), std::make_move_iterator(rest.begin()), std::make_move_iterator(rest.end()));
  return result;
}

std::string NativeBundledOCRText::read(const kw::JSONValue& answer) {
  if (answer.isObject()) {
    const kw::JSONValue* error = answer.find("error");
    if (error && !error->isNull()) invalid();
  }
  const kw::JSONValue* blocks = answer.isObject() ? answer.find("blocks") : nullptr;
  if (!blocks || !blocks->isArray() || blocks->values().size() > maximumBlocks) invalid();
  std::vector<Block> list;
  list.reserve(blocks->values().size());
  for (const kw::JSONValue& element : blocks->values()) list.push_back(blockFrom(element));
  std::string text;
  bool first = true;
  for (const Block& block : ordered(std::move(list))) {
    if (!first) text.push_back('\n');
    text += block.text;
    first = false;
  }
  return text;
}
