#include "support/documents/ClientCatalog.h"

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include "support/base/Numeric.h"
#include "support/documents/ClientDataError.h"

namespace kw {

std::optional<CatalogLanguage> catalogLanguage(std::string_view identifier) {
  if (identifier == "zh-CN") return CatalogLanguage::zhCN;
  if (identifier == "en-US") return CatalogLanguage::enUS;
  if (identifier == "ja-JP") return CatalogLanguage::jaJP;
  return std::nullopt;
}

std::string_view catalogLanguageIdentifier(CatalogLanguage language) {
  switch (language) {
    case CatalogLanguage::zhCN:
      return "zh-CN";
    case CatalogLanguage::enUS:
      return "en-US";
    case CatalogLanguage::jaJP:
      return "ja-JP";
  }
  return "zh-CN";
}

namespace {

// A one-pass reader of the catalog. Shape problems are remembered (the
// first one only) and reading goes on, because a later syntax error or a
// bad "schemaVersion" must be reported ahead of them.
class CatalogHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, CatalogHandler> {
 public:
  explicit CatalogHandler(ClientCatalog& out) : out_(out) {}

  bool Null() { return scalar("null", std::nullopt); }
  bool Bool(bool) { return scalar("a bool", std::nullopt); }
  bool Int(int i) { return scalar("a number", static_cast<std::int64_t>(i)); }
  bool Uint(unsigned u) { return scalar("a number", static_cast<std::int64_t>(u)); }
  bool Int64(std::int64_t i) { return scalar("a number", i); }
  bool Uint64(std::uint64_t u) {
    return u > static_cast<std::uint64_t>(INT64_MAX) ? scalar("a number", std::nullopt, true)
                                                     : scalar("a number", static_cast<std::int64_t>(u));
  }
  bool Double(double d) {
    std::optional<std::int64_t> exact = exactInt64(d);
    return scalar("a number", exact, !exact);
  }
  bool String(const char* s, rapidjson::SizeType n, bool) {
    if (skipping()) return true;
    switch (ctx_) {
      case Ctx::localesItem:
        out_.locales.emplace_back(s, n);
        return true;
      case Ctx::rowValue:
        if (rowLanguage_) row_.set(*rowLanguage_, std::string(s, n));
        ctx_ = Ctx::row;
        return true;
      default:
        return scalar("a string", std::nullopt);
    }
  }
  bool Key(const char* s, rapidjson::SizeType n, bool) {
    if (skipping()) return true;
    switch (ctx_) {
      case Ctx::rootKey:
        rootKey_.assign(s, n);
        ctx_ = Ctx::rootValue;
        break;
      case Ctx::entriesKey:
        entryKey_.assign(s, n);
        ctx_ = Ctx::entryValue;
        break;
      case Ctx::row:
        rowLocale_.assign(s, n);
        rowLanguage_ = catalogLanguage(rowLocale_);
        ctx_ = Ctx::rowValue;
        break;
      default:
        break;
    }
    return true;
  }
  bool StartObject() {
    if (skipping()) return ++skipDepth_, true;
    switch (ctx_) {
      case Ctx::start:
        ctx_ = Ctx::rootKey;
        return true;
      case Ctx::rootValue:
        if (rootKey_ == "entries") {
          out_.entries.clear();
          sawEntries = true;
          ctx_ = Ctx::entriesKey;
          return true;
        }
        break;
      case Ctx::entryValue:
        row_ = CatalogRow{};
        ctx_ = Ctx::row;
        return true;
      default:
        break;
    }
    return startSkipping("an object");
  }
  bool EndObject(rapidjson::SizeType) {
    if (skipping()) return endSkipped();
    switch (ctx_) {
      case Ctx::rootKey:
        ctx_ = Ctx::done;
        break;
      case Ctx::entriesKey:
        ctx_ = Ctx::rootKey;
        break;
      case Ctx::row:
        out_.entries.insert_or_assign(entryKey_, std::move(row_));
        ctx_ = Ctx::entriesKey;
        break;
      default:
        break;
    }
    return true;
  }
  bool StartArray() {
    if (skipping()) return ++skipDepth_, true;
    if (ctx_ == Ctx::rootValue && rootKey_ == "locales") {
      out_.locales.clear();
      sawLocales = true;
      ctx_ = Ctx::localesItem;
      return true;
    }
    return startSkipping("an array");
  }
  bool EndArray(rapidjson::SizeType) {
    if (skipping()) return endSkipped();
    if (ctx_ == Ctx::localesItem) ctx_ = Ctx::rootKey;
    return true;
  }

  bool rootIsObject = true;
  std::string rootKind;
  bool sawVersion = false;
  std::optional<DocumentDecodingError> versionProblem;
  std::int64_t version = 0;
  std::optional<DocumentDecodingError> recordProblem;
  bool sawLocales = false;
  bool sawEntries = false;

 private:
  enum class Ctx { start, rootKey, rootValue, localesItem, entriesKey, entryValue, row, rowValue, done };

  bool skipping() const { return skipDepth_ > 0; }

  // A scalar where the context may or may not want one.
  bool scalar(const char* kind, std::optional<std::int64_t> integer, bool numberTooLarge = false) {
    if (skipping()) return true;
    if (ctx_ == Ctx::rootValue && rootKey_ == "schemaVersion" && (integer || numberTooLarge)) {
      sawVersion = true;
      versionProblem.reset();
      if (integer) {
        version = *integer;
      } else {
        versionProblem.emplace(DocumentDecodingError::Kind::dataCorrupted, "schemaVersion",
                               "Expected a whole number that fits a 64-bit integer at schemaVersion");
      }
    } else {
      wrongKind(kind);
    }
    ctx_ = afterValue();
    return true;
  }

  // A container where the context wants something else (or does not care):
  // note the problem, then pass over the container and resume after it.
  bool startSkipping(const char* kind) {
    wrongKind(kind);
    resume_ = afterValue();
    skipDepth_ = 1;
    return true;
  }

  // Notes a value of `kind` where the context wants another kind of value
  // (nothing, where the context ignores its values).
  void wrongKind(const char* kind) {
    switch (ctx_) {
      case Ctx::start:
        rootIsObject = false;
        rootKind = kind;
        break;
      case Ctx::rootValue:
        if (rootKey_ == "schemaVersion") {
          sawVersion = true;
          versionProblem = mismatch("an integer", "schemaVersion", kind);
        } else if (rootKey_ == "locales") {
          problem(mismatch("an array", "locales", kind));
        } else if (rootKey_ == "entries") {
          problem(mismatch("an object", "entries", kind));
        }
        break;
      case Ctx::localesItem:
        problem(mismatch("a string", "locales[]", kind));
        break;
      case Ctx::entryValue:
        problem(mismatch("an object", "entries[\"" + entryKey_ + "\"]", kind));
        break;
      case Ctx::rowValue:
        problem(mismatch("a string", "entries[\"" + entryKey_ + "\"]." + rowLocale_, kind));
        break;
      default:
        break;
    }
  }

  // Where reading goes on once the value in the current context has ended.
  Ctx afterValue() const {
    switch (ctx_) {
      case Ctx::start:
        return Ctx::done;
      case Ctx::rootValue:
        return Ctx::rootKey;
      case Ctx::entryValue:
        return Ctx::entriesKey;
      case Ctx::rowValue:
        return Ctx::row;
      default:
        return ctx_;
    }
  }

  bool endSkipped() {
    if (--skipDepth_ == 0) ctx_ = resume_;
    return true;
  }
  static DocumentDecodingError mismatch(const char* expected, const std::string& path, const char* kind) {
    using Kind = DocumentDecodingError::Kind;
    return DocumentDecodingError(std::string_view(kind) == "null" ? Kind::valueNotFound : Kind::typeMismatch, path,
                                 "Expected " + std::string(expected) + " at " + path + " but found " + kind + ".");
  }
  void problem(DocumentDecodingError what) {
    if (!recordProblem) recordProblem = std::move(what);
  }

  ClientCatalog& out_;
  Ctx ctx_ = Ctx::start;
  Ctx resume_ = Ctx::start;
  int skipDepth_ = 0;
  std::string rootKey_;
  std::string entryKey_;
  std::string rowLocale_;
  std::optional<CatalogLanguage> rowLanguage_;
  CatalogRow row_;
};

using Kind = DocumentDecodingError::Kind;

DocumentDecodingError missingKey(const std::string& key) {
  return DocumentDecodingError(Kind::keyNotFound, key, "No value for the key \"" + key + "\" at the top level.");
}

}  // namespace

ClientCatalog ClientCatalog::decode(std::string_view json) {
  ClientCatalog catalog;
  // About 3,500 entries today; reserving avoids rehashing while reading.
  catalog.entries.reserve(4096);
  CatalogHandler handler(catalog);
  rapidjson::Reader reader;
  rapidjson::MemoryStream ms(json.data(), json.size());
  rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> is(ms);
  rapidjson::ParseResult result = reader.Parse<rapidjson::kParseValidateEncodingFlag>(is, handler);
  if (!result) {
    throw DocumentDecodingError(Kind::dataCorrupted, "",
                                std::string("The given data was not valid JSON: ") +
                                    rapidjson::GetParseError_En(result.Code()) + " (byte " +
                                    std::to_string(result.Offset()) + ").");
  }
  if (!handler.rootIsObject) {
    throw DocumentDecodingError(Kind::typeMismatch, "",
                                "Expected an object at the top level but found " + handler.rootKind + ".");
  }
  if (!handler.sawVersion) throw missingKey("schemaVersion");
  if (handler.versionProblem) throw *handler.versionProblem;
  if (handler.version != 1) {
    throw DocumentDecodingError(Kind::dataCorrupted, "",
                                "Unsupported schemaVersion: " + std::to_string(handler.version));
  }
  if (handler.recordProblem) throw *handler.recordProblem;
  if (!handler.sawLocales) throw missingKey("locales");
  if (!handler.sawEntries) throw missingKey("entries");
  catalog.schemaVersion = handler.version;
  return catalog;
}

}  // namespace kw
