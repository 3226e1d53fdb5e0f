#include "features/transfer/NativeLegacyActivity.h"

#include <sys/stat.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <utility>

#include "support/base/Base64.h"
#include "support/base/Digest.h"
#include "support/json/JSON.h"
#include "support/text/Regex.h"
#include "support/text/Text.h"

namespace kw {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const char* code) { throw NativeLegacyFailure(code); }

constexpr std::size_t partSize = 131072;

struct PlainTable {
  const char* table;
  const char* type;
  const char* valueKey;
};
const PlainTable plainTables[] = {
    {"activity_facts", "fact", "fact"},
    {"activity_observations", "observation", "observation"},
    {"activity_cards", "card", "card"},
    {"activity_batches", "batch", "batch"},
    {"activity_analysis_runs", "analysis-run", "run"},
    {"activity_interest_signals", "interest", "interest"},
    {"activity_worklines", "workline", "workline"},
};

// The count key under which each known table's failures are counted.
std::string countKey(const std::string& table) {
  static const std::map<std::string, std::string, std::less<>> keys = {
      {"activity_facts", "activity-state.fact"},
      {"activity_observations", "activity-state.observation"},
      {"activity_cards", "activity-state.card"},
      {"activity_batches", "activity-state.batch"},
      {"activity_analysis_runs", "activity-state.analysis-run"},
      {"activity_interest_signals", "activity-state.interest"},
      {"activity_worklines", "activity-state.workline"},
      {"activity_artifacts", "activity-state.artifact"},
      {"activity_links", "activity-state.link"},
      {"activity_batch_items", "activity-state.batch-item"},
      {"activity_workline_cards", "activity-state.workline-assignment"},
      {"activity_recaps", "recap"},
  };
  auto it = keys.find(table);
  return it == keys.end() ? "execution-evidence" : it->second;
}

bool known(const std::string& table) { return countKey(table) != "execution-evidence"; }

bool plainLowerCase(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; });
}

const JSONValue* present(const JSONValue::Object& row, std::string_view key) {
  auto it = row.find(key);
  return it == row.end() || it->second.isNull() ? nullptr : &it->second;
}

std::string upperFirst(std::string_view piece) {
  std::size_t i = 0;
  const char32_t first = text::nextScalar(piece, i);
  std::string out;
  text::appendUTF8(out, static_cast<char32_t>(u_toupper(static_cast<UChar32>(first))));
  out.append(piece.substr(i));
  return out;
}

std::string camelName(std::string_view name) {
  std::string out;
  std::size_t start = 0;
  bool firstPiece = true;
  for (;;) {
    const std::size_t end = name.find('_', start);
    const std::string_view piece = name.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (firstPiece)
      out.append(piece);
    else if (!piece.empty())
      out += upperFirst(piece);
    firstPiece = false;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

// Keeps the elements of a list of ids that the database holds, in order.
JSONValue knownIds(const JSONValue* list, const std::set<std::string>& ids) {
  if (!list || !list->isArray()) fail("legacy_invalid_record");
  JSONValue::Array kept;
  for (const JSONValue& element : list->values()) {
    if (!element.isString()) fail("legacy_invalid_record");
    if (ids.count(element.text())) kept.push_back(element);
  }
  return JSONValue(std::move(kept));
}

}  // namespace

NativeLegacyActivity::Row NativeLegacyActivity::camel(const Row& row) {
  Row out;
  for (const auto& [column, value] : row) {
    std::string_view name = column;
    JSONValue converted = value;
    if (name.size() >= 5 && name.substr(name.size() - 5) == "_json") {
      name.remove_suffix(5);
      if (value.isString())
        converted = parseJSON(value.text());
      else if (!value.isNull())
        fail("legacy_invalid_record");
    }
    out[camelName(name)] = std::move(converted);
  }
  return out;
}

std::string NativeLegacyActivity::textColumn(const Row& row, std::string_view key) const {
  const JSONValue& value = package_.required(row, key);
  if (!value.isString()) fail("legacy_invalid_record");
  return value.text();
}

void NativeLegacyActivity::each(const std::string& table, const std::string& key,
                                const std::function<void(const Row&)>& convert) {
  auto it = rows_.find(table);
  if (it == rows_.end()) return;
  for (const Row& row : it->second) {
    try {
      convert(row);
    } catch (...) {
      package_.absorb(key, std::current_exception());
    }
  }
}

void NativeLegacyActivity::convert(const std::vector<std::string>& tables) {
  for (const std::string& table : tables) rows_[table] = package_.rows(reader_, table, countKey(table));

  auto collect = [&](const char* table, std::set<std::string>& into) {
    for (const Row& row : rows_[table])
      if (const JSONValue* id = present(row, "id")) into.insert(legacyTextForm(*id));
  };
  collect("activity_facts", facts_);
  collect("activity_observations", observations_);
  collect("activity_cards", cards_);
  collect("activity_batches", batches_);
  for (const Row& row : rows_["activity_artifacts"]) {
    const JSONValue* kind = present(row, "kind");
    const JSONValue* id = present(row, "id");
    if (kind && kind->isString() && kind->text() == "screen.image" && id && id->isString())
      screenImages_.insert(id->text());
  }
  for (const Row& row : rows_["activity_artifacts"])
    if (const JSONValue* id = present(row, "id"))
      if (!screenImages_.count(legacyTextForm(*id))) artifacts_.insert(legacyTextForm(*id));

  for (const PlainTable& plainTable : plainTables) {
    const std::string type = plainTable.type;
    const std::string valueKey = plainTable.valueKey;
    each(plainTable.table, countKey(plainTable.table), [&](const Row& row) { plain(row, type, valueKey); });
  }
  package_.skip("activity-state.artifact", "excluded_or_orphaned", static_cast<std::int64_t>(screenImages_.size()));
  each("activity_artifacts", "activity-state.artifact", [&](const Row& row) {
    const JSONValue* id = present(row, "id");
    if (id && id->isString() && screenImages_.count(id->text())) return;
    artifact(row);
  });
  each("activity_links", "activity-state.link", [&](const Row& row) { link(row); });
  each("activity_batch_items", "activity-state.batch-item", [&](const Row& row) { batchItem(row); });
  each("activity_workline_cards", "activity-state.workline-assignment", [&](const Row& row) { assignment(row); });
  each("activity_recaps", "recap", [&](const Row& row) { recap(row); });

  for (const std::string& table : tables) {
    if (known(table)) continue;
    const std::vector<Row>& read = rows_[table];
    if (!plainLowerCase(table)) {
      package_.skip("unknown", "unsupported_table", static_cast<std::int64_t>(read.size()));
      continue;
    }
    for (std::size_t position = 0; position < read.size(); ++position) {
      try {
        evidence(table, read[position], position);
      } catch (...) {
        package_.absorb("execution-evidence", std::current_exception());
      }
    }
  }
}

void NativeLegacyActivity::plain(const Row& row, const std::string& type, const std::string& valueKey) {
  Row value = camel(row);
  if (type == "card") {
    const JSONValue& deleted = package_.required(row, "is_deleted");
    if (!deleted.isNumber()) fail("legacy_invalid_record");
    value["deleted"] = JSONValue(*deleted.number() != 0);
    value.erase("isDeleted");
    auto ids = value.find("observationIds");
    value["observationIds"] = knownIds(ids == value.end() ? nullptr : &ids->second, observations_);
  } else if (type == "observation") {
    auto ids = value.find("sourceFactIds");
    value["sourceFactIds"] = knownIds(ids == value.end() ? nullptr : &ids->second, facts_);
  }
  const std::string id = textColumn(row, "id");
  package_.emit("activity-state", type + ":" + id, {{"type", JSONValue(type)}, {valueKey, JSONValue(std::move(value))}});
}

void NativeLegacyActivity::artifact(const Row& row) {
  Row value = camel(row);
  value.erase("filePath");
  const JSONValue& isDeleted = package_.required(row, "is_deleted");
  if (!isDeleted.isNumber()) fail("legacy_invalid_record");
  const bool deleted = *isDeleted.number() != 0;
  value["isDeleted"] = JSONValue(deleted);
  value["deleted"] = JSONValue(deleted);
  value["attachmentId"] = JSONValue(nullptr);

  const JSONValue* filePath = present(row, "file_path");
  if (filePath && filePath->isString() && !filePath->text().empty()) {
    std::string path = filePath->text();
    std::replace(path.begin(), path.end(), '\\', '/');
    static const text::Regex pattern("(?:^|/)((?:activity/artifacts|activity-artifacts)/.+)$");
    const auto match = pattern.captures(path);
    if (!match || !(*match)[0]) fail("legacy_attachment_path");
    std::string_view relative = *(*match)[0];
    while (!relative.empty() && relative.front() == '/') relative.remove_prefix(1);
    while (!relative.empty() && relative.back() == '/') relative.remove_suffix(1);
    std::size_t start = 0;
    for (;;) {
      const std::size_t end = relative.find('/', start);
      if (relative.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start) == "..")
        fail("legacy_attachment_path");
      if (end == std::string_view::npos) break;
      start = end + 1;
    }
    const fs::path url = (package_.source_ / fs::path(std::string(relative))).lexically_normal();
    struct stat st {};
    if (::lstat(url.c_str(), &st) == 0) {
      const std::string bytes = package_.read(url);
      textColumn(row, "id");
      const std::string digest = sha256Hex(bytes);
      const std::string asset = "asset_" + digest;
      value["attachmentId"] = JSONValue(asset);
      auto mimeIt = row.find("mime_type");
      const bool mimeText = mimeIt != row.end() && mimeIt->second.isString();
      const std::int64_t parts = static_cast<std::int64_t>((bytes.size() + partSize - 1) / partSize);
      package_.emit("attachment", "descriptor:" + asset,
                    {{"type", JSONValue("descriptor")},
                     {"attachmentId", JSONValue(asset)},
                     {"mimeType", JSONValue(mimeText ? mimeIt->second.text() : "application/octet-stream")},
                     {"bytes", JSONValue(static_cast<std::int64_t>(bytes.size()))},
                     {"sha256", JSONValue(digest)},
                     {"parts", JSONValue(parts)}});
      for (std::int64_t index = 0; index < parts; ++index) {
        const std::size_t from = static_cast<std::size_t>(index) * partSize;
        package_.emit("attachment", "part:" + asset + ":" + std::to_string(index),
                      {{"type", JSONValue("part")},
                       {"attachmentId", JSONValue(asset)},
                       {"index", JSONValue(index)},
                       {"data", JSONValue(encodeBase64(std::string_view(bytes).substr(from, partSize)))}});
      }
    } else if (!deleted) {
      fail("legacy_attachment_missing");
    }
  }
  const std::string id = textColumn(row, "id");
  package_.emit("activity-state", "artifact:" + id, {{"type", JSONValue("artifact")}, {"artifact", JSONValue(std::move(value))}});
}

void NativeLegacyActivity::link(Row row) {
  const JSONValue* kind = present(row, "kind");
  if (kind && kind->isString() && kind->text() == "pomodoro-session") {
    package_.skip("activity-state.link", "excluded_or_orphaned", 1);
    return;
  }
  const JSONValue* artifactId = present(row, "artifact_id");
  if (artifactId && artifactId->isString() && screenImages_.count(artifactId->text())) {
    if (present(row, "fact_id") || present(row, "observation_id") || present(row, "card_id")) {
      row["artifact_id"] = JSONValue(nullptr);
    } else {
      package_.skip("activity-state.link", "excluded_or_orphaned", 1);
      return;
    }
  }
  const std::pair<const char*, const std::set<std::string>*> endpoints[] = {{"fact_id", &facts_},
                                                                            {"observation_id", &observations_},
                                                                            {"card_id", &cards_},
                                                                            {"artifact_id", &artifacts_},
                                                                            {"batch_id", &batches_}};
  for (const auto& [column, ids] : endpoints) {
    const JSONValue* value = present(row, column);
    if (value && !ids->count(legacyTextForm(*value))) {
      package_.skip("activity-state.link", "excluded_or_orphaned", 1);
      return;
    }
  }
  const std::string id = textColumn(row, "id");
  package_.emit("activity-state", "link:" + id, {{"type", JSONValue("link")}, {"link", JSONValue(camel(row))}});
}

void NativeLegacyActivity::batchItem(const Row& row) {
  const std::string batch = textColumn(row, "batch_id");
  const std::string kind = textColumn(row, "item_kind");
  const std::string item = textColumn(row, "item_id");
  const bool knownItem = kind == "fact" ? facts_.count(item) > 0 : artifacts_.count(item) > 0;
  if (!batches_.count(batch) || !knownItem) {
    package_.skip("activity-state.batch-item", "excluded_or_orphaned", 1);
    return;
  }
  const std::string digest =
      sha256Hex(writeJSON(JSONValue::array({JSONValue(batch), JSONValue(kind), JSONValue(item)})));
  package_.emit("activity-state", "batch-item:" + digest,
                {{"type", JSONValue("batch-item")}, {"item", JSONValue(camel(row))}});
}

void NativeLegacyActivity::assignment(const Row& row) {
  Row value = camel(row);
  const JSONValue& corrected = package_.required(row, "user_corrected");
  if (!corrected.isNumber()) fail("legacy_invalid_record");
  value["userCorrected"] = JSONValue(*corrected.number() != 0);
  const std::string card = textColumn(row, "card_id");
  package_.emit("activity-state", "workline-assignment:" + card,
                {{"type", JSONValue("workline-assignment")}, {"assignment", JSONValue(std::move(value))}});
}

void NativeLegacyActivity::recap(const Row& row) {
  const std::string id = textColumn(row, "id");
  package_.emit("recap", id, {{"revision", JSONValue(0)}, {"recap", JSONValue(camel(row))}});
}

void NativeLegacyActivity::evidence(const std::string& table, const Row& row, std::size_t position) {
  const std::string id = "legacy-activity:" + table + ":" + std::to_string(position);
  package_.emit("execution-evidence", id,
                {{"domain", JSONValue("activity")},
                 {"operationId", JSONValue(id)},
                 {"execution", JSONValue("historical")},
                 {"status", JSONValue("completed")},
                 {"originalStatus", JSONValue("legacy_record")},
                 {"occurredAt", JSONValue(nullptr)},
                 {"sessionId", JSONValue(nullptr)},
                 {"sourceDeviceId", JSONValue(nullptr)},
                 {"input", JSONValue(camel(row))},
                 {"result", JSONValue(nullptr)},
                 {"errorCode", JSONValue(nullptr)},
                 {"acknowledged", JSONValue(nullptr)}});
}

}  // namespace kw
