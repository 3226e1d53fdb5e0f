#include "features/deliveries/NativeAmbientDeliveryJournal.h"

#include <cerrno>
#include <string_view>
#include <system_error>

#include "backend/failure/BackendFailure.h"
#include "support/base/UUID.h"
#include "support/files/AtomicWrite.h"
#include "support/files/CheckedFile.h"
#include "support/files/PrivateDirectories.h"
#include "support/json/JSON.h"
#include "support/json/JSONRecordReader.h"

namespace kw {

namespace {

using Record = NativeAmbientDeliveryRecord;
using Comment = NativeAmbientDeliveryComment;
using Journal = NativeAmbientDeliveryJournal;

bool knownStage(const std::string& stage) {
  return stage == "attention" || stage == "playback" || stage == "cancel" || stage == "suggestions";
}

Record readRecord(const JSONRecordReader& reader) {
  Record record;
  record.candidateId = reader.string("candidateId");
  record.deliveryId = reader.string("deliveryId");
  record.stage = reader.string("stage");
  record.operationId = reader.string("operationId");
  record.outcome = reader.optionalString("outcome");
  record.bondStage = reader.optionalField("bondStage", readJSONBool);
  record.claimId = reader.optionalString("claimId");
  record.claimOperationId = reader.optionalString("claimOperationId");
  record.executing = reader.boolean("executing");
  record.started = reader.optionalField("started", readJSONBool);
  record.displayed = reader.optionalField("displayed", readJSONBool);
  record.dismissAfterPlayback = reader.optionalField("dismissAfterPlayback", readJSONBool);
  return record;
}

// The checks whose failure means the file is not this binding's journal as
// this program writes it.
bool recordsAndCommentsHold(const Journal& journal) {
  if (journal.records.size() > Journal::mostRecords || journal.comments.size() > Journal::mostComments) return false;
  std::set<std::string> batches;
  for (const Comment& comment : journal.comments) {
    if (!batches.insert(comment.batchId).second) return false;
  }
  for (const Comment& comment : journal.comments) {
    if (!isUUIDText(comment.operationId)) return false;
  }
  std::set<std::string> candidates;
  for (const Record& record : journal.records) {
    if (!candidates.insert(record.candidateId).second) return false;
  }
  for (const Record& record : journal.records) {
    if (record.candidateId.empty() || record.deliveryId.empty() || !isUUIDText(record.operationId) ||
        !knownStage(record.stage)) {
      return false;
    }
  }
  return true;
}

void appendMember(std::string& out, std::string_view name) {
  out += ',';
  appendJSONString(out, name);
  out += ':';
}

void appendText(std::string& out, std::string_view name, const std::string& value) {
  appendMember(out, name);
  appendJSONString(out, value);
}

void appendFlag(std::string& out, std::string_view name, bool value) {
  appendMember(out, name);
  out += value ? "true" : "false";
}

void appendRecord(std::string& out, const Record& record) {
  out += "{\"candidateId\":";
  appendJSONString(out, record.candidateId);
  appendText(out, "deliveryId", record.deliveryId);
  appendText(out, "stage", record.stage);
  appendText(out, "operationId", record.operationId);
  if (record.outcome) appendText(out, "outcome", *record.outcome);
  if (record.bondStage) appendFlag(out, "bondStage", *record.bondStage);
  if (record.claimId) appendText(out, "claimId", *record.claimId);
  if (record.claimOperationId) appendText(out, "claimOperationId", *record.claimOperationId);
  appendFlag(out, "executing", record.executing);
  if (record.started) appendFlag(out, "started", *record.started);
  if (record.displayed) appendFlag(out, "displayed", *record.displayed);
  if (record.dismissAfterPlayback) appendFlag(out, "dismissAfterPlayback", *record.dismissAfterPlayback);
  out += '}';
}

}  // namespace

std::optional<Journal> Journal::load(const std::filesystem::path& file, const BackendBinding& binding) {
  std::error_code error;
  std::optional<std::string> bytes = readCheckedFile(file, mostFileBytes, error);
  if (!bytes) {
    if (error.value() == ENOENT) return std::nullopt;
    if (error.value() == EFBIG) throw BackendFailure("invalid_delivery_journal");
    throw std::system_error(error, file.string());
  }
  const JSONValue document = parseJSON(*bytes);
  const JSONRecordReader reader(document, "");
  const BackendBinding stored = BackendBinding::fromJSON(reader.required("binding"), "binding");
  Journal journal;
  for (const JSONRecordReader& item : reader.objects("records")) journal.records.push_back(readRecord(item));
  for (const JSONRecordReader& item : reader.objects("comments")) {
    journal.comments.push_back(Comment{item.string("batchId"), item.string("operationId")});
  }
  const std::vector<std::string> skipped = reader.optionalStrings("quietSkipped").value_or(std::vector<std::string>{});
  journal.quietDrainPending = reader.optionalField("quietDrainPending", readJSONBool).value_or(false);

  if (stored != binding || !recordsAndCommentsHold(journal)) throw BackendFailure("delivery_binding_mismatch");
  if (skipped.size() > mostQuietSkipped) throw BackendFailure("invalid_delivery_journal");
  for (const std::string& candidate : skipped) {
    if (candidate.empty() || candidate.size() > mostQuietSkippedBytes) throw BackendFailure("invalid_delivery_journal");
  }
  journal.quietSkipped.insert(skipped.begin(), skipped.end());
  return journal;
}

std::string Journal::encode(const BackendBinding& binding) const {
  std::string out;
  out.reserve(256 + records.size() * 320 + comments.size() * 96 + quietSkipped.size() * 48);
  out += "{\"binding\":";
  out += writeJSON(binding.json());
  appendMember(out, "records");
  out += '[';
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (i > 0) out += ',';
    appendRecord(out, records[i]);
  }
  out += ']';
  appendMember(out, "comments");
  out += '[';
  for (std::size_t i = 0; i < comments.size(); ++i) {
    if (i > 0) out += ',';
    out += "{\"batchId\":";
    appendJSONString(out, comments[i].batchId);
    appendText(out, "operationId", comments[i].operationId);
    out += '}';
  }
  out += ']';
  appendMember(out, "quietSkipped");
  if (!encodedSkipped_ || encodedSkipped_->ids != quietSkipped) {
    // A std::set iterates in ascending byte order: the order the file keeps.
    std::string text = "[";
    text.reserve(2 + quietSkipped.size() * 48);
    bool first = true;
    for (const std::string& candidate : quietSkipped) {
      if (!first) text += ',';
      first = false;
      appendJSONString(text, candidate);
    }
    text += ']';
    encodedSkipped_ = std::make_shared<const EncodedSkipped>(EncodedSkipped{quietSkipped, std::move(text)});
  }
  out += encodedSkipped_->text;
  appendFlag(out, "quietDrainPending", quietDrainPending);
  out += '}';
  return out;
}

void Journal::save(const std::filesystem::path& file, const BackendBinding& binding, FileCalls& calls) const {
  createPrivateDirectories(folderOf(file));
  const std::string bytes = encode(binding);
  try {
    atomicWrite(file, bytes, calls);
  } catch (const AtomicWriteError&) {
    throw BackendFailure("delivery_journal_write_failed");
  }
}

}  // namespace kw
