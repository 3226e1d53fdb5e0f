#pragma once

#include <QAbstractListModel>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/devtools/NativeLogViewModel.h"

namespace kw {

// The log viewer's two sections as one list for its list view: per section
// its title, the issue line, the empty state, the records and the
// truncation note. A record's texts are made the first time the view draws
// it, so a page of hundreds of records costs only what is on screen. The
// lines are made again only when the document or the language changes;
// which details are open is kept by record, so a record scrolled away and
// back keeps its details open until the next document.
class NativeLogRecords final : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Roles {
    KindRole = Qt::UserRole + 1,  // "title", "issue", "empty", "record" or "truncated"
    SourceRole,                   // "client" or "service"
    RecordIndexRole,              // the record's place in its section
    TextRole,                     // the line's text, for all but records
    EventRole,
    MetaRole,
    RelatedIDRole,  // empty without one
    OpenRole,       // the record's details are open
  };

  NativeLogRecords(const NativeLogViewModel& model, QObject* parent);

  // Reads the model's sections; resets the list when its lines changed,
  // and then answers true.
  bool update();
  Q_INVOKABLE void setOpen(int row, bool open);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 private:
  struct Line {
    int kind = 0;
    bool service = false;
    int index = -1;
    // The record's row id, or the text of any other line.
    std::string key;
    friend bool operator==(const Line&, const Line&) = default;
  };
  const DiagnosticRow* row(const Line& line) const;
  const NativeLogViewModel::Record& record(std::size_t line) const;

  const NativeLogViewModel& model_;
  std::vector<Line> lines_;
  std::string language_;
  mutable std::vector<std::optional<NativeLogViewModel::Record>> records_;
  std::set<std::string> open_;
};

}  // namespace kw
