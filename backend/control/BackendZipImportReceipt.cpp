#include "backend/control/BackendZipImportReceipt.h"

#include "backend/chat/ChatWire.h"
#include "backend/failure/BackendFailure.h"
#include "support/base/Digest.h"
#include "support/json/JSONRecordReader.h"

namespace kw {
namespace {

BackendZipImportReceipt::Counts readCounts(const JSONValue& value, const std::string& path) {
  JSONRecordReader reader(value, path);
  BackendZipImportReceipt::Counts counts;
  counts.read = reader.integer("read");
  counts.imported = reader.integer("imported");
  counts.skipped = reader.integer("skipped");
  counts.reasons = readJSONIntegerMap(reader.required("reasons"), reader.pathOf("reasons"));
  return counts;
}

}  // namespace

BackendZipImportReceipt BackendZipImportReceipt::read(const JSONValue& value) {
  ChatWire::keys(value, {"importId", "state", "recordCount", "generation"}, {"counts"});
  JSONRecordReader reader(value, "");
  BackendZipImportReceipt receipt;
  receipt.importId = reader.string("importId");
  const std::string state = reader.string("state");
  receipt.recordCount = reader.optionalField<std::int64_t>("recordCount", readJSONInteger);
  if (reader.optional("counts")) {
    receipt.counts = readJSONMap<Counts>(reader.required("counts"), reader.pathOf("counts"), readCounts);
  }
  receipt.generation = reader.optionalString("generation");

  auto require = [](bool condition) {
    if (!condition) throw BackendFailure("invalid_import_receipt");
  };
  require(isSHA256Hex(receipt.importId));
  if (state == "uploaded") {
    receipt.state = State::uploaded;
  } else if (state == "failed") {
    receipt.state = State::failed;
  } else if (state == "succeeded") {
    receipt.state = State::succeeded;
  } else if (state == "cancelled") {
    receipt.state = State::cancelled;
  } else {
    require(false);
  }
  require(!receipt.recordCount || *receipt.recordCount >= 0);
  require(!receipt.generation || ChatWire::identity(*receipt.generation, 128));
  require(receipt.state != State::succeeded || (receipt.recordCount && receipt.generation));
  return receipt;
}

}  // namespace kw
