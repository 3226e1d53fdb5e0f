#include "backend/package/CanonicalProfilePackage.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <system_error>

#include "backend/failure/BackendFailure.h"
#include "support/async/OnWorker.h"
#include "support/base/Base64.h"
#include "support/base/Digest.h"
#include "support/base/Numeric.h"
#include "support/calendar/Calendar.h"
#include "support/files/CheckedFile.h"
#include "support/json/JSON.h"
#include "support/text/Text.h"

namespace kw {
namespace {

constexpr std::array<std::string_view, 21> recordKinds = {"brannock-memory",
                                                          "history",
                                                          "activity",
                                                          "activity-privacy",
                                                          "memory",
                                                          "continuity",
                                                          "character",
                                                          "profile",
                                                          "chat-session",
                                                          "chat-message",
                                                          "chat-job",
                                                          "recap",
                                                          "receipt",
                                                          "activity-state",
                                                          "matter-state",
                                                          "character-event",
                                                          "business-settings",
                                                          "onboarding-fact",
                                                          "execution-evidence",
                                                          "attachment",
                                                          "profile-coverage"};

constexpr std::string_view coverageKind = "profile-coverage";

[[noreturn]] void refuse() { throw BackendFailure("invalid_profile_package"); }

void require(bool condition) {
  if (!condition) refuse();
}

void exact(const JSONValue& value, std::initializer_list<std::string_view> names) {
  const JSONValue::Object* object = value.object();
  require(object != nullptr && object->size() == names.size());
  for (std::string_view name : names) require(object->find(name) != object->end());
}

const JSONValue& member(const JSONValue& object, std::string_view name) {
  static const JSONValue null;
  const JSONValue* found = object.find(name);
  return found != nullptr ? *found : null;
}

std::int64_t integer(const JSONValue& value) {
  std::optional<double> number = value.number();
  require(number.has_value());
  std::optional<std::int64_t> whole = exactInt64(*number);
  require(whole.has_value() && *whole >= 0 && *whole <= 9'007'199'254'740'991);
  return *whole;
}

bool isDigestText(const JSONValue& value) {
  const std::string* text = value.string();
  return text != nullptr && isSHA256Hex(*text);
}

const std::string& digest(const JSONValue& value) {
  require(isDigestText(value));
  return *value.string();
}

const std::string& name(const JSONValue& value) {
  const std::string* text = value.string();
  require(text != nullptr && !text->empty() && text::utf16Length(*text) <= 1000);
  return *text;
}

// Texts the package compares are compared as the rest of the program
// compares texts: canonically equivalent Unicode.
bool sameText(const JSONValue& value, std::string_view expected) {
  const std::string* text = value.string();
  return text != nullptr && text::canonicallyEqual(*text, expected);
}

std::string hex(const SHA256Digest& bytes) { return lowerHex(bytes); }

CanonicalProfilePackage::Descriptor readDescriptor(const JSONValue& value) {
  exact(value, {"index", "recordKey", "recordId", "recordKind", "chunks", "bytes", "checksum"});
  CanonicalProfilePackage::Descriptor descriptor;
  descriptor.index = integer(member(value, "index"));
  descriptor.chunks = integer(member(value, "chunks"));
  descriptor.bytes = integer(member(value, "bytes"));
  descriptor.key = digest(member(value, "recordKey"));
  descriptor.checksum = digest(member(value, "checksum"));
  descriptor.id = name(member(value, "recordId"));
  descriptor.kind = name(member(value, "recordKind"));
  require(CanonicalProfilePackage::isRecordKind(descriptor.kind));
  require(descriptor.chunks >= 1 && descriptor.bytes >= 1);
  require(descriptor.chunks ==
          (descriptor.bytes + CanonicalProfilePackage::chunkBytes - 1) / CanonicalProfilePackage::chunkBytes);
  require(descriptor.key == CanonicalProfilePackage::recordKey(descriptor.kind, descriptor.id));
  return descriptor;
}

// Lines of the file, read in fixed blocks. Unconsumed input is held in one
// buffer whose consumed front is dropped before each read, so at most the
// limit plus one block is ever held, however large the file.
class Reader {
 public:
  explicit Reader(const std::filesystem::path& path) {
    std::error_code error;
    // The open itself refuses a symbolic link and checks the opened file, so
    // nothing can be swapped in between a check by name and the open.
    file_ = openCheckedFile(AT_FDCWD, path.c_str(), O_RDONLY, 0, error, HardLinks::accept);
    if (!file_) {
      if (error == std::errc::too_many_symbolic_link_levels || error == std::errc::invalid_argument) refuse();
      throw std::system_error(error, path.string());
    }
    buffered_.reserve(CanonicalProfilePackage::maxLineBytes + CanonicalProfilePackage::readBlockBytes);
  }

  // The next line as a JSON value, or none at the end of the file.
  std::optional<JSONValue> next() {
    for (;;) {
      const char* start = buffered_.data() + consumed_;
      std::size_t available = buffered_.size() - consumed_;
      if (scanned_ < available) {
        const void* feed = std::memchr(start + scanned_, '\n', available - scanned_);
        if (feed != nullptr) {
          std::size_t length = static_cast<std::size_t>(static_cast<const char*>(feed) - start);
          std::string_view line(start, length);
          consumed_ += length + 1;
          scanned_ = 0;
          return decode(line);
        }
        scanned_ = available;
      }
      if (finished_) {
        if (available == 0) return std::nullopt;
        std::string_view line(start, available);
        consumed_ = buffered_.size();
        scanned_ = 0;
        return decode(line);
      }
      fill();
    }
  }

 private:
  void fill() {
    if (consumed_ > 0) {
      buffered_.erase(0, consumed_);
      consumed_ = 0;
    }
    std::size_t held = buffered_.size();
    buffered_.resize(held + CanonicalProfilePackage::readBlockBytes);
    ssize_t n;
    do {
      n = ::read(file_.get(), buffered_.data() + held, CanonicalProfilePackage::readBlockBytes);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
      int code = errno;
      buffered_.resize(held);
      throw std::system_error(code, std::generic_category(), "read");
    }
    buffered_.resize(held + static_cast<std::size_t>(n));
    if (n == 0) finished_ = true;
    require(buffered_.size() <= CanonicalProfilePackage::maxLineBytes);
  }

  static JSONValue decode(std::string_view line) {
    require(!line.empty() && line.size() <= CanonicalProfilePackage::maxLineBytes);
    // The JSON reader refuses ill-formed UTF-8 itself.
    std::optional<JSONValue> value = tryParseJSON(line);
    require(value.has_value());
    return std::move(*value);
  }

  UniqueFd file_;
  std::string buffered_;
  std::size_t consumed_ = 0;  // bytes at the front of buffered_ already returned
  std::size_t scanned_ = 0;   // bytes after consumed_ known to hold no line feed
  bool finished_ = false;
};

void appendInteger(std::string& out, std::int64_t value) { out += std::to_string(value); }

}  // namespace

std::string CanonicalProfilePackage::quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (char c : text) {
    switch (c) {
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          static constexpr char digits[] = "0123456789abcdef";
          out += "\\u00";
          out.push_back(digits[(c >> 4) & 0x0F]);
          out.push_back(digits[c & 0x0F]);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
  return out;
}

std::string CanonicalProfilePackage::recordKey(std::string_view kind, std::string_view id) {
  return sha256Hex("[" + quote(kind) + "," + quote(id) + "]");
}

bool CanonicalProfilePackage::isRecordKind(std::string_view kind) {
  for (std::string_view known : recordKinds) {
    if (known == kind) return true;
  }
  return false;
}

std::string CanonicalProfilePackage::Descriptor::canonical() const {
  std::string line = "{\"index\":";
  appendInteger(line, index);
  line += ",\"recordKey\":" + quote(key);
  line += ",\"recordId\":" + quote(id);
  line += ",\"recordKind\":" + quote(kind);
  line += ",\"chunks\":";
  appendInteger(line, chunks);
  line += ",\"bytes\":";
  appendInteger(line, bytes);
  line += ",\"checksum\":" + quote(checksum);
  line += "}\n";
  return line;
}

CanonicalProfilePackage::CanonicalProfilePackage(const std::filesystem::path& path) {
  Reader reader(path);
  SHA256Hasher manifestHasher;
  SHA256Hasher recordHasher;
  std::optional<std::string> datasetId;
  std::set<std::string, std::less<>> keysSeen;
  std::optional<Descriptor> open;
  std::int64_t chunkCounter = 0;
  std::int64_t linesRead = 0;
  std::int64_t recordsCompleted = 0;
  std::int64_t chunkLines = 0;
  std::int64_t totalBytes = 0;
  std::map<std::string, std::int64_t, std::less<>> tally;
  std::string coverageBuffer;
  std::optional<JSONValue> coverage;
  std::optional<JSONValue> manifest;

  while (std::optional<JSONValue> line = reader.next()) {
    require(!manifest.has_value());
    ++linesRead;
    const std::string* kind = member(*line, "kind").string();
    require(kind != nullptr);

    if (*kind == "entity") {
      exact(*line, {"kind", "datasetId", "descriptor"});
      require(!open.has_value());
      const std::string& dataset = name(member(*line, "datasetId"));
      if (datasetId) {
        require(text::canonicallyEqual(dataset, *datasetId));
      } else {
        datasetId = dataset;
      }
      Descriptor descriptor = readDescriptor(member(*line, "descriptor"));
      require(descriptor.index == recordsCompleted);
      require(keysSeen.insert(descriptor.key).second);
      chunkCounter = 0;
      recordHasher = SHA256Hasher();
      coverageBuffer.clear();
      manifestHasher.update(descriptor.canonical());
      open = std::move(descriptor);
    } else if (*kind == "chunk") {
      exact(*line, {"kind", "datasetId", "recordKey", "index", "data"});
      require(open.has_value());
      require(sameText(member(*line, "datasetId"), *datasetId));
      const std::string* key = member(*line, "recordKey").string();
      require(key != nullptr && *key == open->key);
      require(integer(member(*line, "index")) == chunkCounter);
      const std::string* data = member(*line, "data").string();
      require(data != nullptr);
      std::optional<std::string> bytes = decodeBase64Strict(*data);
      require(bytes.has_value() && encodeBase64(*bytes) == *data);
      std::int64_t expected = chunkCounter + 1 == open->chunks ? open->bytes - chunkCounter * chunkBytes : chunkBytes;
      require(static_cast<std::int64_t>(bytes->size()) == expected);
      recordHasher.update(*bytes);
      if (open->kind == coverageKind) {
        require(open->bytes <= maxCoverageBytes);
        coverageBuffer += *bytes;
      }
      ++chunkLines;
      ++chunkCounter;
      if (chunkCounter == open->chunks) {
        require(hex(recordHasher.finish()) == open->checksum);
        if (open->kind == coverageKind) {
          require(!coverage.has_value());
          std::optional<JSONValue> content = tryParseJSON(coverageBuffer);
          require(content.has_value());
          require(member(*content, "version").number() == 1.0);
          require(sameText(member(*content, "kind"), coverageKind));
          require(sameText(member(*content, "id"), open->id));
          coverage = member(*content, "value");
          coverageBuffer.clear();
        }
        ++recordsCompleted;
        totalBytes += open->bytes;
        ++tally[open->kind];
        open.reset();
      }
    } else if (*kind == "manifest") {
      exact(*line, {"kind", "manifest"});
      require(!open.has_value());
      const JSONValue& body = member(*line, "manifest");
      exact(body, {"version", "datasetId", "sourceArchiveId", "recordCount", "chunkCount", "totalBytes", "counts",
                   "checksum"});
      require(integer(member(body, "version")) == 2);
      require(integer(member(body, "recordCount")) == recordsCompleted);
      require(integer(member(body, "chunkCount")) == chunkLines);
      require(integer(member(body, "totalBytes")) == totalBytes);
      require(digest(member(body, "checksum")) == hex(manifestHasher.finish()));
      const JSONValue::Object* counts = member(body, "counts").object();
      require(counts != nullptr);
      for (const auto& [countedKind, count] : *counts) {
        (void)count;
        require(isRecordKind(countedKind));
      }
      require(datasetId.has_value() && sameText(member(body, "datasetId"), *datasetId));
      name(member(body, "sourceArchiveId"));
      for (std::string_view recordKind : recordKinds) {
        auto counted = counts->find(recordKind);
        std::int64_t stated = counted == counts->end() ? 0 : integer(counted->second);
        auto found = tally.find(recordKind);
        require(stated == (found == tally.end() ? 0 : found->second));
      }
      manifest = body;
    } else {
      refuse();
    }
  }

  require(manifest.has_value() && coverage.has_value());
  sourceFingerprint_ = digest(member(*coverage, "sourceFingerprint"));
  const std::string* zone = member(*coverage, "timeZone").string();
  require(zone != nullptr && isKnownTimeZone(*zone));
  const JSONValue& resources = member(*coverage, "resources");
  const std::string* resourcesId = member(resources, "id").string();
  require(resourcesId != nullptr);
  std::size_t idLength = text::utf16Length(*resourcesId);
  require(idLength >= 1 && idLength <= 160);
  digest(member(resources, "version"));
  manifest_ = std::move(*manifest);
  rowCount_ = linesRead;
}

Task<CanonicalProfilePackage> CanonicalProfilePackage::readInBackground(std::filesystem::path path) {
  auto read = onWorker([path] { return CanonicalProfilePackage(path); });
  CanonicalProfilePackage package = co_await read;
  co_return package;
}

}  // namespace kw
