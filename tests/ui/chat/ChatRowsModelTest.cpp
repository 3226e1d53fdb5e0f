// The chat log's rows change by difference: a row whose id stays is kept,
// and changed in place only when its presentation changed.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <string>
#include <vector>

#include "ui/chat/ChatObjects.h"

namespace kw {
namespace {

std::vector<NativeChatRowsModel::Row> rows(const std::string& ids, const QString& text = QStringLiteral("x")) {
  std::vector<NativeChatRowsModel::Row> made;
  for (const char id : ids) made.push_back({QString(QChar(id)), {{QStringLiteral("text"), text}}});
  return made;
}

std::string ids(const NativeChatRowsModel& model) {
  std::string out;
  for (const auto& row : model.rows()) out += row.key.toStdString();
  return out;
}

struct Signals {
  explicit Signals(NativeChatRowsModel& model)
      : inserted(&model, &QAbstractItemModel::rowsInserted),
        removed(&model, &QAbstractItemModel::rowsRemoved),
        moved(&model, &QAbstractItemModel::rowsMoved),
        changed(&model, &QAbstractItemModel::dataChanged),
        reset(&model, &QAbstractItemModel::modelReset) {}
  int structural() const { return int(inserted.count() + removed.count() + moved.count() + reset.count()); }
  QSignalSpy inserted, removed, moved, changed, reset;
};

TEST(ChatRowsModel, TheSameRowsChangeNothing) {
  NativeChatRowsModel model;
  model.setRows(rows("abcde"));
  Signals spy(model);
  model.setRows(rows("abcde"));
  EXPECT_EQ(spy.structural(), 0);
  EXPECT_EQ(spy.changed.count(), 0);
}

TEST(ChatRowsModel, OnlyTheRowThatChangedIsUpdated) {
  NativeChatRowsModel model;
  model.setRows(rows("abc"));
  Signals spy(model);
  auto next = rows("abc");
  next[2].presentation[QStringLiteral("text")] = QStringLiteral("revealed");
  model.setRows(next);
  EXPECT_EQ(spy.structural(), 0);
  ASSERT_EQ(spy.changed.count(), 1);
  EXPECT_EQ(spy.changed.at(0).at(0).toModelIndex().row(), 2);
  EXPECT_EQ(model.rows()[2].presentation.value(QStringLiteral("text")).toString(), QStringLiteral("revealed"));
}

TEST(ChatRowsModel, PagesJoinWithoutTouchingTheRowsKept) {
  struct Case {
    const char* before;
    const char* after;
    int inserted;
    int removed;
  };
  const Case cases[] = {
      {"cde", "abcde", 1, 0},   // an older page before the first row
      {"abc", "abcde", 1, 0},   // new rows at the end
      {"abc", "xabcy", 2, 0},   // both at once
      {"abcde", "ade", 0, 1},   // a run of rows goes
      {"abc", "xyz", 1, 1},     // a page that does not connect replaces
      {"", "abc", 1, 0},
      {"abc", "", 0, 1},
  };
  for (const Case& c : cases) {
    NativeChatRowsModel model;
    model.setRows(rows(c.before));
    Signals spy(model);
    model.setRows(rows(c.after));
    EXPECT_EQ(ids(model), c.after) << c.before << " -> " << c.after;
    EXPECT_EQ(spy.inserted.count(), c.inserted) << c.before << " -> " << c.after;
    EXPECT_EQ(spy.removed.count(), c.removed) << c.before << " -> " << c.after;
    EXPECT_EQ(spy.changed.count(), 0) << c.before << " -> " << c.after;
    EXPECT_EQ(spy.reset.count(), 0);
  }
}

TEST(ChatRowsModel, ReorderedRowsMoveAndKeepTheirPresentation) {
  NativeChatRowsModel model;
  model.setRows(rows("abcd"));
  Signals spy(model);
  model.setRows(rows("adbc"));
  EXPECT_EQ(ids(model), "adbc");
  EXPECT_EQ(spy.inserted.count() + spy.removed.count(), 0);
  EXPECT_EQ(spy.moved.count(), 1);
  EXPECT_EQ(model.indexOf(QStringLiteral("d")), 1);
  EXPECT_EQ(model.indexOf(QStringLiteral("q")), -1);
}

}  // namespace
}  // namespace kw
