#include "features/sensing/NativeCaptureArtifacts.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <system_error>
#include <utility>

#include "backend/failure/BackendFailure.h"
#include "support/base/Digest.h"
#include "support/base/NativeError.h"
#include "support/base/UUID.h"
#include "support/files/AtomicWrite.h"
#include "support/files/CheckedFile.h"
#include "support/files/PrivateDirectories.h"
#include "support/json/JSON.h"
#include "support/json/JSONRecordReader.h"
#include "support/text/Text.h"

namespace kw {

namespace {

bool isKeptMode(std::string_view mode) { return text::isOneOf(mode, {"ephemeral", "standard"}); }
bool isRetention(std::int64_t days) { return days == 1 || days == 3 || days == 7 || days == 30; }

NativeError cacheInvalid() { return NativeError("invalid_artifact_cache"); }

JSONValue recordJSON(const NativeCaptureArtifactStore::Record& record) {
  JSONValue::Object object;
  object.emplace("id", record.id);
  object.emplace("sourceId", record.sourceId);
  object.emplace("capturedAt", record.capturedAt);
  object.emplace("mode", record.mode);
  object.emplace("retentionDays", record.retentionDays);
  object.emplace("bytes", record.bytes);
  object.emplace("sha256", record.sha256);
  if (record.batchId) object.emplace("batchId", *record.batchId);
  if (record.factId) object.emplace("factId", *record.factId);
  return JSONValue(std::move(object));
}

NativeCaptureArtifactStore::Record readRecord(const JSONValue& value, const std::string& path) {
  const JSONRecordReader reader(value, path);
  NativeCaptureArtifactStore::Record record;
  record.id = reader.field("id", readJSONString);
  record.sourceId = reader.field("sourceId", readJSONString);
  record.capturedAt = reader.field("capturedAt", readJSONInteger);
  record.mode = reader.field("mode", readJSONString);
  record.retentionDays = reader.field("retentionDays", readJSONInteger);
  record.bytes = reader.field("bytes", readJSONInteger);
  record.sha256 = reader.field("sha256", readJSONString);
  record.batchId = reader.optionalField("batchId", readJSONString);
  record.factId = reader.optionalField("factId", readJSONString);
  return record;
}

bool passesRecordRule(const NativeCaptureArtifactStore::Record& record) {
  return isUUIDText(record.id) && isUUIDText(record.sourceId) && record.capturedAt >= 0 && isKeptMode(record.mode) &&
         isRetention(record.retentionDays) && record.bytes >= 1 &&
         record.bytes <= NativeCaptureArtifactStore::mostImageBytes && record.sha256.size() == 64 &&
         record.batchId.has_value() == record.factId.has_value();
}

// Reads the PNG's header with libpng: the signature, a well-formed IHDR and
// its dimensions. Nothing is decoded past the header.
struct PNGReadState {
  std::string_view data;
  std::size_t offset = 0;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t length) {
  auto* state = static_cast<PNGReadState*>(png_get_io_ptr(png));
  if (state->data.size() - state->offset < length) png_error(png, "short");
  std::memcpy(out, state->data.data() + state->offset, length);
  state->offset += length;
}

void silentWarning(png_structp, png_const_charp) {}

[[noreturn]] void abortRead(png_structp png, png_const_charp) { png_longjmp(png, 1); }

std::uint32_t bigEndian32(std::string_view data, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(data[at + i])); };
  return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

// An animated PNG announces its frames in an "acTL" chunk before the image
// data; this libpng skips the chunk, so it is looked for here.
bool isAnimated(std::string_view data) {
  std::size_t at = 8;
  while (data.size() - at >= 8) {
    const std::uint32_t length = bigEndian32(data, at);
    const std::string_view type = data.substr(at + 4, 4);
    if (type == "acTL") return true;
    if (type == "IDAT" || type == "IEND") return false;
    if (length > data.size() - at - 12) return false;
    at += 12 + length;
  }
  return false;
}

bool isSingleImagePNG(std::string_view data) {
  static const unsigned char signature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
  if (data.size() < 8 || std::memcmp(data.data(), signature, 8) != 0) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, abortRead, silentWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  PNGReadState state{data, 0};
  bool ok = false;
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_set_read_fn(png, &state, readFromMemory);
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    png_read_info(png, info);
    width = png_get_image_width(png, info);
    height = png_get_image_height(png, info);
    ok = true;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  const auto side = [](png_uint_32 n) { return n >= 1 && n <= NativeCaptureArtifactStore::mostImageSide; };
  return ok && side(width) && side(height) && !isAnimated(data);
}

}  // namespace

NativeCaptureArtifactStore::NativeCaptureArtifactStore(std::filesystem::path directory, BackendBinding binding)
    : directory_(std::move(directory)), binding_(std::move(binding)) {
  std::error_code error;
  // The index is only ever replaced whole by rename, so a second name left
  // on it by a profile copy is harmless; a link or a special file is not.
  const std::optional<std::string> bytes =
      readCheckedFile(directory_ / indexFileName, mostIndexBytes, error, HardLinks::accept);
  if (!bytes) {
    if (error == std::errc::no_such_file_or_directory) return;
    if (error.value() == EFBIG || error.value() == EINVAL || error.value() == ELOOP) throw cacheInvalid();
    throw std::system_error(error, "index.json");
  }
  const JSONValue index = parseJSON(*bytes);
  const JSONRecordReader reader(index, "");
  const BackendBinding stored = BackendBinding::fromJSON(reader.required("binding"), "binding");
  std::vector<Record> records = readJSONArray<Record>(reader.required("records"), "records", readRecord);
  if (!(stored == binding_)) throw BackendFailure("artifact_binding_mismatch");
  std::set<std::string_view> ids;
  for (const Record& record : records) ids.insert(record.id);
  if (ids.size() != records.size()) throw cacheInvalid();
  for (const Record& record : records) {
    if (!passesRecordRule(record)) throw cacheInvalid();
  }
  records_ = std::move(records);
  discardUnconfirmed();
}

std::filesystem::path NativeCaptureArtifactStore::imagePath(const std::string& id) const {
  return directory_ / (id + ".png");
}

std::optional<std::string> NativeCaptureArtifactStore::retain(std::string_view png, const std::string& sourceId,
                                                              std::int64_t capturedAt, const std::string& mode,
                                                              std::int64_t retentionDays) {
  if (!(mode == "none" || isKeptMode(mode)) || !isRetention(retentionDays)) {
    throw NativeError("invalid_artifact_policy");
  }
  if (mode == "none") return std::nullopt;
  if (!isUUIDText(sourceId) || capturedAt < 0 || png.empty() ||
      png.size() > static_cast<std::size_t>(mostImageBytes) || !isSingleImagePNG(png)) {
    throw NativeError("invalid_capture_artifact");
  }
  std::string id = makeUUID();
  createPrivateDirectories(directory_);
  // Written 0600 from the start: the screenshot is never readable by others,
  // not even for a moment.
  atomicWrite(imagePath(id), png);
  records_.push_back(Record{id, sourceId, capturedAt, mode, retentionDays, static_cast<std::int64_t>(png.size()),
                            sha256Hex(png), std::nullopt, std::nullopt});
  try {
    save();
  } catch (...) {
    std::erase_if(records_, [&](const Record& record) { return record.id == id; });
    std::error_code ignored;
    std::filesystem::remove(imagePath(id), ignored);
    throw;
  }
  return id;
}

void NativeCaptureArtifactStore::save() {
  JSONValue::Array records;
  records.reserve(records_.size());
  for (const Record& record : records_) records.push_back(recordJSON(record));
  JSONValue::Object index;
  index.emplace("binding", binding_.json());
  index.emplace("records", std::move(records));
  atomicWrite(directory_ / indexFileName, writeJSON(JSONValue(std::move(index))));
}

void NativeCaptureArtifactStore::confirm(const std::vector<std::string>& sourceIds, const std::string& batchId,
                                         const std::vector<std::string>& factIds) {
  const std::set<std::string_view> distinct(sourceIds.begin(), sourceIds.end());
  if (batchId.empty() || sourceIds.size() != factIds.size() || distinct.size() != sourceIds.size()) {
    throw NativeError("invalid_artifact_receipt");
  }
  for (Record& record : records_) {
    if (record.batchId) continue;
    const auto found = std::find(sourceIds.begin(), sourceIds.end(), record.sourceId);
    if (found == sourceIds.end()) continue;
    record.batchId = batchId;
    record.factId = factIds[static_cast<std::size_t>(found - sourceIds.begin())];
  }
  if (!records_.empty()) save();
}

JSONValue NativeCaptureArtifactStore::items(const std::string& batchId) const {
  JSONValue::Array items;
  for (const Record& record : records_) {
    if (record.batchId != batchId) continue;
    items.push_back(JSONValue::object({{"id", JSONValue(record.id)},
                                       {"kind", JSONValue(std::string("screen.image"))},
                                       {"capturedAt", JSONValue(static_cast<double>(record.capturedAt))},
                                       {"byteSize", JSONValue(static_cast<double>(record.bytes))},
                                       {"retentionPolicy", JSONValue(record.mode)}}));
  }
  return JSONValue(std::move(items));
}

std::filesystem::path NativeCaptureArtifactStore::file(const std::string& id) const {
  const auto found = std::find_if(records_.begin(), records_.end(),
                                  [&](const Record& record) { return record.id == id && record.batchId; });
  if (!isUUIDText(id) || found == records_.end()) throw NativeError("local_artifact_unavailable");
  const std::filesystem::path path = imagePath(id);
  // Size and digest are checked on the descriptor that was opened, without
  // following a link, so the file checked is the file served.
  std::error_code error;
  const std::optional<std::string> bytes =
      readCheckedFile(path, static_cast<std::size_t>(mostImageBytes), error, HardLinks::refuse);
  if (!bytes) {
    if (error.value() == EFBIG || error.value() == EINVAL || error.value() == ELOOP || error.value() == EMLINK) {
      throw NativeError("invalid_local_artifact");
    }
    throw std::system_error(error, "artifact");
  }
  if (static_cast<std::int64_t>(bytes->size()) != found->bytes || sha256Hex(*bytes) != found->sha256) {
    throw NativeError("invalid_local_artifact");
  }
  return path;
}

void NativeCaptureArtifactStore::remove(const std::function<bool(const Record&)>& selected) {
  std::set<std::string> ids;
  for (const Record& record : records_) {
    if (selected(record)) ids.insert(record.id);
  }
  if (ids.empty()) return;
  for (const Record& record : records_) {
    if (!ids.contains(record.id)) continue;
    // Only the file this store made is removed: a name from its own id.
    if (::unlink(imagePath(record.id).c_str()) != 0 && errno != ENOENT) {
      throw std::system_error(errno, std::generic_category(), "artifact");
    }
  }
  std::erase_if(records_, [&](const Record& record) { return ids.contains(record.id); });
  save();
}

void NativeCaptureArtifactStore::discardUnconfirmed() {
  remove([](const Record& record) { return !record.batchId; });
}

void NativeCaptureArtifactStore::prune(std::int64_t now) {
  remove([now](const Record& record) {
    return now >= record.capturedAt && now - record.capturedAt >= record.retentionDays * dayMilliseconds;
  });
}

}  // namespace kw
