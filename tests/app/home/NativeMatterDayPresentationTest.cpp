#include "app/home/NativeMatterDayPresentation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/json/JSON.h"

namespace kw {

namespace {

std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += separator;
    out += part;
  }
  return out;
}

// A row as its key, "[tag]" for the tag text inside it, "!" and the blocker
// for its chip, and the keys of its sub-rows in parentheses.
std::string rowText(const NativeMatterDayRow& row) {
  std::string out = row.key;
  if (!row.tagText.empty()) out += "[" + row.tagText + "]";
  if (row.blocker) out += "!" + row.blocker->key.substr(std::string("matterDay.blocker.").size());
  if (!row.subRows.empty()) {
    std::vector<std::string> keys;
    for (const NativeMatterDaySubRow& sub : row.subRows) keys.push_back(sub.key);
    out += "(" + joined(keys, " ") + ")";
  }
  return out;
}

// What a day shows, top to bottom, as one line.
std::string outline(const NativeMatterDayPresentation& p) {
  std::vector<std::string> parts;
  if (!p.freshRows.empty()) {
    std::vector<std::string> rows;
    for (const NativeMatterDayRow& row : p.freshRows) rows.push_back(rowText(row));
    parts.push_back("fresh:" + joined(rows, " "));
  }
  for (const NativeMatterDaySection& section : p.sections) {
    std::vector<std::string> rows;
    for (const NativeMatterDayRow& row : section.rows) rows.push_back(rowText(row));
    parts.push_back((section.heading.empty() ? "-" : section.heading) + ":" + joined(rows, " "));
  }
  if (p.hasDone) {
    std::vector<std::string> rows;
    for (const NativeMatterDayCompactItem& item : p.doneRows) {
      rows.push_back((item.label.empty() ? "" : item.label + "> ") + rowText(item.row));
    }
    parts.push_back("done:" + p.doneNames + (p.doneMore.empty() ? "" : " " + p.doneMore) + " / " + joined(rows, " "));
  }
  if (!p.compactRows.empty()) {
    std::vector<std::string> rows;
    for (const NativeMatterDayCompactItem& item : p.compactRows) {
      rows.push_back((item.label.empty() ? "" : item.label + "> ") + rowText(item.row));
    }
    parts.push_back("list:" + joined(rows, " "));
  }
  if (!p.doneLine.empty()) parts.push_back(p.doneLine);
  return joined(parts, " | ");
}

// A presentation-form day: entries shown under open things, under the
// first such thing only; the rest (a matter only finished things hold, an
// empty or missing matter id) on their own.
const char* const seenDay = R"({"logicalDay":"2024-05-02",
  "matters":[{"id":"m1","name":"M1"},{"id":"m2","name":"M2"},{"id":"m3","name":"M3"}],
  "presentation":{"things":[
    {"key":"t1","matterIds":["m1"],"name":"T1","mainTag":"A","status":"open","blockerTag":"needs_decision"},
    {"key":"t2","matterIds":["m1","m2"],"name":"T2","mainTag":"A","status":"open"},
    {"key":"t3","matterIds":["m3"],"name":"T3","mainTag":"B","status":"done"}]},
  "justSeen":[{"matterId":"m1","cardId":"c1","name":"J1"},{"matterId":"m2","cardId":"c2","name":"J2"},
    {"matterId":"m3","cardId":"c3","name":"J3"},{"matterId":"","cardId":"c4","name":"J4"},
    {"cardId":"c5","name":"J5"}]})";

// The featured order: just seen, then decisions, then the rest, then
// paused (a paused just-seen thing last as well); ties in JSON order.
const char* const orderDay = R"({"logicalDay":"2024-05-02","matters":[],
  "presentation":{"things":[
    {"key":"p1","matterIds":["mp"],"status":"open","timeTag":{"kind":"paused","days":3}},
    {"key":"n1","status":"open"},
    {"key":"d1","status":"open","blockerTag":"needs_decision"},
    {"key":"s1","matterIds":["ms"],"status":"open"},
    {"key":"n2","status":"open"},
    {"key":"p2","status":"open","timeTag":{"kind":"paused","days":2}}]},
  "justSeen":[{"matterId":"mp","cardId":"cp"},{"matterId":"ms","cardId":"cs"}]})";

const char* const tagDay = R"({"logicalDay":"2024-05-02","matters":[],
  "presentation":{"things":[
    {"key":"x1","mainTag":"A","status":"open"},{"key":"x2","mainTag":null,"status":"open"},
    {"key":"x3","mainTag":"B","status":"open"},{"key":"x4","mainTag":"A","status":"open"},
    {"key":"d1","name":"D1","mainTag":"A","status":"done"},{"key":"d2","name":"D2","mainTag":"A","status":"done"},
    {"key":"d3","name":"D3","mainTag":"B","status":"done"},{"key":"d4","name":"D4","mainTag":"A","status":"done"}]}})";

const char* const fiveDoneDay = R"({"logicalDay":"2024-04-30","matters":[
    {"id":"a","name":"D1","completedAt":1},{"id":"b","name":"D2","completedAt":0},{"id":"c","name":"D3","completedAt":2},
    {"id":"d","name":"D4","completedAt":3},{"id":"e","name":"D5","completedAt":4},{"id":"o","name":"Open","completedAt":null}]})";

TEST(NativeMatterDayPresentationTest, WhatADayShows) {
  struct Case {
    const char* name;
    std::string day;
    bool featured;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"an empty presentation object has no things, whatever the matters",
       R"({"logicalDay":"2024-05-01","matters":[{"id":"m1","name":"M1"}],"presentation":{}})", false, ""},
      {"a plain day whose every matter is just seen still shows its entries",
       R"({"logicalDay":"2024-05-01","matters":[{"id":"m1"}],"justSeen":[{"matterId":"m1","cardId":"c1"}]})", true,
       "fresh:c1"},
      {"featured: entries under the first open thing of their matter", seenDay, true,
       "fresh:c3 c4 c5 | A:t1!needs_decision(c1) t2(c2) | done:T3 / t3[B]"},
      {"not featured: every entry on its own, no sub-rows, no chips", seenDay, false,
       "fresh:c1 c2 c3 c4 c5 | list:A> t1 t2 | Done · T3"},
      {"featured order", orderDay, true, "-:s1(cs) d1!needs_decision n1 n2 p1(cp) p2"},
      {"not featured: no just-seen priority and input order in the compact list", orderDay, false,
       "fresh:cp cs | list:p1 n1 d1 s1 n2 p2"},
      {"featured: sections by first appearance, the untagged one last as Other; runs of tags in the done list",
       tagDay, true,
       "A:x1 x4 | B:x3 | Other:x2 | done:D1, D2, D3, D4 / d1[A] d2 d3[B] d4[A]"},
      {"not featured: open things regrouped under tag labels", tagDay, false,
       "list:A> x1 x4 B> x3 x2 | Done · D1, D2, D3, D4"},
      {"five finished things: four names and a count", fiveDoneDay, false,
       "list:o | Done · D1, D2, D3, D4 and 1 more"},
      {"featured plain day: the count beside the names", fiveDoneDay, true,
       "-:o | done:D1, D2, D3, D4 and 1 more / a b c d e"},
      {"repeated ids keep keys of their own",
       R"({"logicalDay":"2024-05-02","presentation":{"things":[{"key":"k"},{"key":"k"},{"id":"k"},{}]}})", false,
       "list:k k#2 k#3 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const JSONValue day = parseJSON(c.day);
    EXPECT_EQ(outline(nativeMatterDayPresentation(day, "2024-05-02", c.featured, "en-US")), c.expected);
  }
}

TEST(NativeMatterDayPresentationTest, ThingsOfADay) {
  struct Case {
    const char* day;
    std::vector<std::string> ids;
    bool empty;
  };
  const std::vector<Case> cases = {
      {R"({"matters":[{"id":"a"}],"presentation":{}})", {}, true},
      {R"({"matters":[{"id":"a"}],"presentation":null})", {"a"}, false},
      {R"({"matters":[{"id":"a"},{"id":"b"}],"justSeen":[{"matterId":"a"}]})", {"b"}, false},
      // An entry without a matter id removes every matter without an id.
      {R"({"matters":[{"id":"a"},{"name":"x"},{"id":""}],"justSeen":[{"cardId":"c"}]})", {"a"}, false},
      {R"({"matters":[],"justSeen":[{"matterId":"a"}]})", {}, false},
      {R"({"matters":{},"justSeen":"x"})", {}, true},
      {R"([])", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.day);
    const JSONValue day = parseJSON(c.day);
    std::vector<std::string> ids;
    for (const JSONValue* thing : nativeDayThings(day)) ids.push_back(nativeDayThingID(*thing));
    EXPECT_EQ(ids, c.ids);
    EXPECT_EQ(nativeDayIsEmpty(day), c.empty);
  }
  EXPECT_EQ(nativeDayThingID(parseJSON(R"({"key":"k","id":"i"})")), "k");
  EXPECT_EQ(nativeDayThingID(parseJSON(R"({"key":"","id":"i"})")), "i");
  EXPECT_EQ(nativeFreshCardID(parseJSON(R"({"cardId":"c"})")), "c");
}

TEST(NativeMatterDayPresentationTest, WhatATapOpens) {
  const JSONValue day = parseJSON(R"({"logicalDay":"2024-05-02",
    "matters":[{"id":"a","name":"A"},{"id":"b","name":"B"},{"name":"no id"}],
    "presentation":{"things":[]}})");
  struct Case {
    const char* thing;
    std::optional<std::size_t> matter;
    std::string card;
  };
  const std::vector<Case> things = {
      // The first matter of the day, whatever the order of the ids.
      {R"({"matterIds":["b","a"],"cardIds":["c"]})", 0, ""},
      {R"({"matterIds":[7,"x","b"]})", 1, ""},
      {R"({"matterIds":["x"],"cardIds":["c1","c2"]})", std::nullopt, "c1"},
      {R"({"matterIds":["x"],"cardIds":[3]})", std::nullopt, ""},
      {R"({})", std::nullopt, ""},
  };
  for (const Case& c : things) {
    SCOPED_TRACE(c.thing);
    const NativeMatterDayTarget target = nativeMatterDayDetail(day, parseJSON(c.thing));
    EXPECT_EQ(target.matterIndex, c.matter);
    EXPECT_EQ(target.cardID, c.card);
  }
  const std::vector<Case> entries = {
      {R"({"matterId":"b","cardId":"c"})", 1, ""},
      {R"({"matterId":"x","cardId":"c"})", std::nullopt, "c"},
      // Without a matter id: the first matter without one.
      {R"({"cardId":"c"})", 2, ""},
  };
  for (const Case& c : entries) {
    SCOPED_TRACE(c.thing);
    const NativeMatterDayTarget target = nativeMatterDayFreshDetail(day, parseJSON(c.thing));
    EXPECT_EQ(target.matterIndex, c.matter);
    EXPECT_EQ(target.cardID, c.card);
  }
  EXPECT_EQ(nativeMatterDayFreshDetail(parseJSON(R"({"matters":[{"id":"a"}]})"), parseJSON(R"({"cardId":"c"})")).cardID,
            "c");

  const NativeWorkbenchDetail opened = nativeMatterDayOpen(day, {1, ""});
  EXPECT_EQ(opened.kind, NativeWorkbenchDetail::Kind::matter);
  EXPECT_EQ(opened.matter.text("name", ""), "B");
  EXPECT_EQ(nativeMatterDayOpen(day, {std::nullopt, "c9"}), NativeWorkbenchDetail::makeRecord("c9"));

  // A plain day opens the matter itself.
  const JSONValue plain = parseJSON(R"({"matters":[{"id":"a","name":"A"},{"id":"a","name":"A2"}]})");
  const NativeMatterDayPresentation shown = nativeMatterDayPresentation(plain, "", false, "en-US");
  ASSERT_EQ(shown.compactRows.size(), 2u);
  EXPECT_EQ(shown.compactRows[1].row.opens.matterIndex, 1u);
  EXPECT_EQ(shown.compactRows[1].row.accessibilityID, "native-matter-a");
}

TEST(NativeMatterDayPresentationTest, IdentifiersAndTexts) {
  const JSONValue day = parseJSON(seenDay);
  const NativeMatterDayPresentation featured = nativeMatterDayPresentation(day, "2024-05-02", true, "zh-CN");
  EXPECT_EQ(featured.freshHeading, "刚看到的");
  EXPECT_EQ(featured.freshRows.at(0).accessibilityID, "native-just-seen-c3");
  EXPECT_EQ(featured.freshRows.at(0).opens.matterIndex, 2u);
  const NativeMatterDayRow& first = featured.sections.at(0).rows.at(0);
  EXPECT_EQ(first.accessibilityID, "native-day-thing-t1");
  EXPECT_EQ(first.subRows.at(0).accessibilityID, "native-just-seen-c1");
  EXPECT_EQ(first.subRows.at(0).name, "J1");
  EXPECT_EQ(first.subRows.at(0).opens.matterIndex, 0u);
  EXPECT_TRUE(featured.sections.at(0).headingIsTag);
  EXPECT_EQ(featured.doneToggleLabel, "已经交掉的");
  EXPECT_EQ(featured.doneToggleID, "native-day-done-2024-05-02");
  EXPECT_EQ(featured.title, "5月2日星期四");
  EXPECT_EQ(nativeMatterDayDoneToggleValue(true, "en-US"), "Expanded");
  EXPECT_EQ(nativeMatterDayDoneToggleValue(false, "zh-CN"), "已收起");
  EXPECT_EQ(nativeMatterDayPresentation(day, "2024-05-02", false, "zh-CN").doneLine, "交掉的 · T3");
}

TEST(NativeMatterDayPresentationTest, Titles) {
  struct Case {
    const char* day;
    const char* today;
    const char* language;
    std::string title;
  };
  const std::vector<Case> cases = {
      {"2024-05-01", "2024-05-02", "en-US", "Yesterday · Wednesday, May 1"},
      {"2024-05-01", "2024-05-02", "zh-CN", "昨天 · 5月1日星期三"},
      {"2024-05-01", "2024-05-02", "ja-JP", "昨日 · 5月1日水曜日"},
      {"2024-05-02", "2024-05-02", "en-US", "Thursday, May 2"},
      {"2024-04-30", "2024-05-02", "ja-JP", "4月30日火曜日"},
      {"2024-05-03", "2024-05-02", "zh-CN", "5月3日星期五"},
      {"2024-02-29", "2024-03-01", "en-US", "Yesterday · Thursday, February 29"},
      {"2024-05-01T00:00", "2024-05-02", "en-US", "2024-05-01T00:00"},
      {"May 1", "2024-05-02", "en-US", "May 1"},
      {"2024-02-30", "2024-03-01", "en-US", "2024-02-30"},
      {"2024-05-01", "today", "en-US", "2024-05-01"},
      {"", "2024-05-02", "en-US", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.day) + " " + c.language);
    EXPECT_EQ(nativeMatterDayTitle(c.day, c.today, c.language), c.title);
  }
}

TEST(NativeMatterDayPresentationTest, SortingAndTagsOnTheirOwn) {
  const JSONValue day = parseJSON(orderDay);
  const std::vector<const JSONValue*> things = nativeDayThings(day);
  std::vector<std::string> ids;
  for (const JSONValue* thing : nativeSortedMatterDayThings(things, JSONValue::Array{})) {
    ids.push_back(nativeDayThingID(*thing));
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"d1", "n1", "s1", "n2", "p1", "p2"}));

  const JSONValue tagged = parseJSON(tagDay);
  std::vector<const JSONValue*> active;
  for (const JSONValue* thing : nativeDayThings(tagged)) {
    if (thing->text("status", "") != "done") active.push_back(thing);
  }
  EXPECT_EQ(nativeMatterDayTags(active), (std::vector<std::string>{"A", "B", ""}));
  EXPECT_TRUE(nativeMatterDayTags({}).empty());
}

}  // namespace

}  // namespace kw
