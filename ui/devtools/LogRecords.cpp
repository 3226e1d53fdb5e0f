#include "ui/devtools/LogRecords.h"

#include <utility>

#include "support/localization/Localization.h"

namespace kw {

namespace {

enum Kind { kTitle, kIssue, kEmpty, kRecord, kTruncated };
constexpr const char* kKindNames[] = {"title", "issue", "empty", "record", "truncated"};

QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

NativeLogRecords::NativeLogRecords(const NativeLogViewModel& model, QObject* parent)
    : QAbstractListModel(parent), model_(model) {}

bool NativeLogRecords::update() {
  std::vector<Line> lines;
  const auto append = [&](const NativeLogViewModel::Section& section, bool service) {
    lines.push_back({kTitle, service, -1, section.title});
    if (section.issue) lines.push_back({kIssue, service, -1, *section.issue});
    if (section.rows->empty()) lines.push_back({kEmpty, service, -1, {}});
    for (std::size_t i = 0; i < section.rows->size(); ++i) {
      lines.push_back({kRecord, service, static_cast<int>(i), (*section.rows)[i].id});
    }
    if (section.truncated) lines.push_back({kTruncated, service, -1, *section.truncated});
  };
  append(model_.clientSection(), false);
  append(model_.serviceSection(), true);
  std::string language = NativeLocalization::language();
  if (lines == lines_ && language == language_) return false;
  beginResetModel();
  lines_ = std::move(lines);
  language_ = std::move(language);
  records_.assign(lines_.size(), std::nullopt);
  // Open details stay open only on the records still listed.
  std::set<std::string> open;
  for (const Line& line : lines_) {
    if (line.kind == kRecord && open_.count(line.key)) open.insert(line.key);
  }
  open_ = std::move(open);
  endResetModel();
  return true;
}

void NativeLogRecords::setOpen(int row, bool open) {
  if (row < 0 || static_cast<std::size_t>(row) >= lines_.size() || lines_[row].kind != kRecord) return;
  const std::string& id = lines_[row].key;
  if (open == (open_.count(id) > 0)) return;
  if (open) {
    open_.insert(id);
  } else {
    open_.erase(id);
  }
  const QModelIndex at = index(row);
  Q_EMIT dataChanged(at, at, {OpenRole});
}

int NativeLogRecords::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(lines_.size());
}

const DiagnosticRow* NativeLogRecords::row(const Line& line) const {
  const auto& rows = line.service ? model_.snapshot().backend : model_.snapshot().client;
  if (line.index < 0 || static_cast<std::size_t>(line.index) >= rows.size()) return nullptr;
  return &rows[line.index];
}

const NativeLogViewModel::Record& NativeLogRecords::record(std::size_t line) const {
  std::optional<NativeLogViewModel::Record>& kept = records_[line];
  if (!kept) {
    const DiagnosticRow* found = row(lines_[line]);
    kept = found ? NativeLogViewModel::record(found->value) : NativeLogViewModel::Record{};
  }
  return *kept;
}

QVariant NativeLogRecords::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || static_cast<std::size_t>(index.row()) >= lines_.size()) return {};
  const std::size_t at = static_cast<std::size_t>(index.row());
  const Line& line = lines_[at];
  switch (role) {
    case KindRole:
      return QString::fromLatin1(kKindNames[line.kind]);
    case SourceRole:
      return line.service ? QStringLiteral("service") : QStringLiteral("client");
    case RecordIndexRole:
      return line.index;
    case TextRole:
      return line.kind == kRecord ? QString() : qs(line.key);
    case OpenRole:
      return line.kind == kRecord && open_.count(line.key) > 0;
    default:
      break;
  }
  if (line.kind != kRecord) return {};
  const NativeLogViewModel::Record& shown = record(at);
  switch (role) {
    case EventRole:
      return qs(shown.event);
    case MetaRole:
      return qs(shown.meta);
    case RelatedIDRole:
      return qs(shown.relatedID.value_or(""));
    default:
      return {};
  }
}

QHash<int, QByteArray> NativeLogRecords::roleNames() const {
  return {{KindRole, "kind"},           {SourceRole, "source"}, {RecordIndexRole, "recordIndex"},
          {TextRole, "text"},           {EventRole, "event"},   {MetaRole, "meta"},
          {RelatedIDRole, "relatedID"}, {OpenRole, "open"}};
}

}  // namespace kw
