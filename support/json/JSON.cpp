#include "support/json/JSON.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include "support/base/Numeric.h"

namespace kw {

namespace {

// Builds a JSONValue from RapidJSON's SAX events. Values pile up on one
// stack and each container is made, at its exact size, when it closes.
// Numbers arrive as their literal text so that we parse them with correct
// rounding and keep their form.
class Builder {
 public:
  explicit Builder(const JSONReadOptions& options) : options_(options) { values_.reserve(64); }

  bool Null() { return push(JSONValue()); }
  bool Bool(bool b) { return push(JSONValue(b)); }
  bool Int(int) { return false; }  // never called: numbers come as strings
  bool Uint(unsigned) { return false; }
  bool Int64(int64_t) { return false; }
  bool Uint64(uint64_t) { return false; }
  bool Double(double) { return false; }
  bool RawNumber(const char* s, rapidjson::SizeType n, bool) {
    JSONValue::Number num;
    std::string_view lit(s, n);
    bool integral = lit.find_first_of(".eE") == std::string_view::npos;
    if (integral) {
      auto [p, ec] = std::from_chars(s, s + n, num.exact);
      if (ec == std::errc() && p == s + n) {
        num.form = JSONNumberForm::integer;
      } else {
        num.form = JSONNumberForm::bigInteger;
        num.exact = 0;
        std::uint64_t u = 0;
        auto [pu, ecu] = std::from_chars(s, s + n, u);
        if (ecu == std::errc() && pu == s + n) num.unsignedExact = u;
      }
    }
    auto [p, ec] = std::from_chars(s, s + n, num.value);
    if (ec != std::errc() || p != s + n || !std::isfinite(num.value)) {
      // from_chars reports underflow as out of range too; a tiny literal is
      // still a valid number that reads as zero.
      if (ec == std::errc::result_out_of_range && isUnderflow(lit)) {
        num.value = lit.front() == '-' ? -0.0 : 0.0;
      } else {
        error_ = "number out of range";
        return false;
      }
    }
    return push(JSONValue(num));
  }
  bool String(const char* s, rapidjson::SizeType n, bool) {
    if (hasEscapedSurrogate(s, n)) return false;
    return push(JSONValue(std::string(s, n)));
  }
  bool Key(const char* s, rapidjson::SizeType n, bool) {
    if (hasEscapedSurrogate(s, n)) return false;
    keys_.emplace_back(s, n);
    return true;
  }
  bool StartObject() { return enter(true); }
  bool StartArray() { return enter(false); }
  bool EndArray(rapidjson::SizeType count) {
    leave();
    JSONValue::Array items;
    items.reserve(count);
    auto first = values_.end() - count;
    std::move(first, values_.end(), std::back_inserter(items));
    values_.erase(first, values_.end());
    values_.emplace_back(std::move(items));
    return true;
  }
  bool EndObject(rapidjson::SizeType count) {
    bool lastKeyWins = leave();
    JSONValue::Object members;
    auto firstValue = values_.end() - count;
    auto firstKey = keys_.end() - count;
    for (rapidjson::SizeType i = 0; i < count; ++i) {
      auto [it, inserted] = members.try_emplace(std::move(firstKey[i]), std::move(firstValue[i]));
      if (!inserted) {
        if (options_.rejectDuplicateKeys && !lastKeyWins) {
          error_ = "duplicate key";
          return false;
        }
        it->second = std::move(firstValue[i]);  // the last one wins
      }
    }
    values_.erase(firstValue, values_.end());
    keys_.erase(firstKey, keys_.end());
    values_.emplace_back(std::move(members));
    return true;
  }

  JSONValue take() { return std::move(values_.back()); }
  const std::string& error() const { return error_; }

 private:
  // For a literal out of the double range: whether its magnitude is below
  // one (too small, reads as zero) rather than too large. The sign of the
  // exponent alone does not tell: "0.000…1" has none and "1000…0e-5" may
  // still be huge. The decimal position of the first significant digit does.
  static bool isUnderflow(std::string_view lit) {
    if (!lit.empty() && lit.front() == '-') lit.remove_prefix(1);
    auto e = lit.find_first_of("eE");
    std::string_view mantissa = lit.substr(0, e);
    long long exponent = 0;
    if (e != std::string_view::npos) {
      std::string_view digits = lit.substr(e + 1);
      bool negative = !digits.empty() && digits.front() == '-';
      if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits.remove_prefix(1);
      auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), exponent);
      // An exponent beyond 64 bits only needs its sign.
      if (ec == std::errc::result_out_of_range) exponent = 1LL << 62;
      if (negative) exponent = -exponent;
    }
    auto point = mantissa.find('.');
    std::string_view whole = mantissa.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? std::string_view() : mantissa.substr(point + 1);
    auto first = whole.find_first_not_of('0');
    long long magnitude;  // the power of ten of the first significant digit
    if (first != std::string_view::npos) {
      magnitude = static_cast<long long>(whole.size() - first) - 1;
    } else {
      auto firstInFraction = fraction.find_first_not_of('0');
      if (firstInFraction == std::string_view::npos) return true;  // all zeros
      magnitude = -static_cast<long long>(firstInFraction) - 1;
    }
    return magnitude + exponent < 0;
  }

  bool push(JSONValue v) {
    values_.push_back(std::move(v));
    return true;
  }

  bool enter(bool isObject) {
    if (static_cast<int>(open_.size()) >= options_.maxDepth) {
      error_ = "nesting too deep";
      return false;
    }
    bool lastKeyWins = false;
    if (!open_.empty()) {
      lastKeyWins = open_.back().lastKeyWins;
      if (!lastKeyWins && open_.back().isObject && !options_.lastKeyWinsUnder.empty()) {
        for (const auto& k : options_.lastKeyWinsUnder)
          if (k == keys_.back()) lastKeyWins = true;
      }
    }
    open_.push_back({isObject, lastKeyWins});
    return true;
  }

  // Closes the innermost container; true when its keys may repeat.
  bool leave() {
    bool lastKeyWins = open_.back().lastKeyWins;
    open_.pop_back();
    return lastKeyWins;
  }

  // RapidJSON validates the raw input but passes a lone low-surrogate escape
  // through as the bytes of a surrogate, which is not UTF-8.
  bool hasEscapedSurrogate(const char* s, rapidjson::SizeType n) {
    for (rapidjson::SizeType i = 0; i + 1 < n; ++i) {
      if (static_cast<unsigned char>(s[i]) == 0xED && static_cast<unsigned char>(s[i + 1]) >= 0xA0) {
        error_ = "unpaired surrogate escape";
        return true;
      }
    }
    return false;
  }

  struct Open {
    bool isObject;
    bool lastKeyWins;
  };

  const JSONReadOptions& options_;
  std::vector<JSONValue> values_;
  std::vector<std::string> keys_;
  std::vector<Open> open_;
  std::string error_;
};

// Recursive descent is safe here: the builder refuses nesting past maxDepth
// before the recursion can grow deep.
constexpr unsigned kParseFlags = rapidjson::kParseValidateEncodingFlag | rapidjson::kParseNumbersAsStringsFlag;

}  // namespace

JSONValue parseJSON(std::string_view text, const JSONReadOptions& options) {
  Builder builder(options);
  rapidjson::Reader reader;
  rapidjson::MemoryStream ms(text.data(), text.size());
  rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> is(ms);
  rapidjson::ParseResult r = reader.Parse<kParseFlags>(is, builder);
  if (r.IsError()) {
    std::string what = builder.error().empty() ? rapidjson::GetParseError_En(r.Code()) : builder.error();
    throw JSONError(what, r.Offset());
  }
  return builder.take();
}

std::optional<JSONValue> tryParseJSON(std::string_view text, const JSONReadOptions& options) {
  try {
    return parseJSON(text, options);
  } catch (const JSONError&) {
    return std::nullopt;
  }
}

void appendJSONString(std::string& out, std::string_view s, bool escapeSlash) {
  static const char* hex = "0123456789abcdef";
  out.push_back('"');
  std::size_t run = 0;  // start of the pending run of plain bytes
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    const char* esc = nullptr;
    char buf[7];
    if (c == '"')
      esc = "\\\"";
    else if (c == '\\')
      esc = "\\\\";
    else if (c == '/' && escapeSlash)
      esc = "\\/";
    else if (c == '\n')
      esc = "\\n";
    else if (c == '\r')
      esc = "\\r";
    else if (c == '\t')
      esc = "\\t";
    else if (c == '\b')
      esc = "\\b";
    else if (c == '\f')
      esc = "\\f";
    else if (c < 0x20) {
      buf[0] = '\\', buf[1] = 'u', buf[2] = '0', buf[3] = '0', buf[4] = hex[c >> 4], buf[5] = hex[c & 15], buf[6] = 0;
      esc = buf;
    }
    if (esc) {
      out.append(s.data() + run, i - run);
      out.append(esc);
      run = i + 1;
    }
  }
  out.append(s.data() + run, s.size() - run);
  out.push_back('"');
}

void appendJSONNumber(std::string& out, double d) {
  if (!std::isfinite(d)) throw JSONError("non-finite number", 0);
  char buf[32];
  if (std::fabs(d) <= 9007199254740992.0) {
    if (std::optional<std::int64_t> integral = exactInt64(d)) {
      auto [p, ec] = std::to_chars(buf, buf + sizeof buf, *integral);
      out.append(buf, p);
      return;
    }
  }
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, d);
  out.append(buf, p);
}

void appendJSONFraction(std::string& out, double d) {
  if (!std::isfinite(d)) throw JSONError("non-finite number", 0);
  if (std::signbit(d)) out.push_back('-');
  d = std::fabs(d);
  if (d == 0) {
    out.append("0.0");
    return;
  }
  // The shortest round-trip digits and the decimal exponent, laid out as
  // plain decimals near 1 and in exponent form far from it.
  char buf[40];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(end - buf));
  auto e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e))
    if (c != '.') digits.push_back(c);
  int exp10 = 0;
  std::string_view expText = sci.substr(e + 1);
  if (!expText.empty() && expText.front() == '+') expText.remove_prefix(1);
  std::from_chars(expText.data(), expText.data() + expText.size(), exp10);
  int length = static_cast<int>(digits.size());
  int point = exp10 + 1;  // digits before the decimal point
  if (point >= length && point <= 16) {
    out.append(digits);
    out.append(static_cast<std::size_t>(point - length), '0');
    out.append(".0");
  } else if (point > 0 && point <= 16) {
    out.append(digits, 0, static_cast<std::size_t>(point));
    out.push_back('.');
    out.append(digits, static_cast<std::size_t>(point));
  } else if (point > -5 && point <= 0) {
    out.append("0.");
    out.append(static_cast<std::size_t>(-point), '0');
    out.append(digits);
  } else {
    out.push_back(digits[0]);
    if (length > 1) {
      out.push_back('.');
      out.append(digits, 1);
    }
    out.push_back('e');
    out.append(std::to_string(point - 1));
  }
}

void JSONStreamWriter::newline() {
  if (!options_.pretty) return;
  out_.push_back('\n');
  out_.append(stack_.size() * 2, ' ');
}

void JSONStreamWriter::separate() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (needComma_) out_.push_back(',');
  if (!stack_.empty()) newline();
}

JSONStreamWriter& JSONStreamWriter::beginObject() {
  separate();
  out_.push_back('{');
  stack_.push_back('o');
  needComma_ = false;
  return *this;
}

JSONStreamWriter& JSONStreamWriter::endObject() {
  bool empty = !needComma_;
  stack_.pop_back();
  if (!empty) newline();
  out_.push_back('}');
  needComma_ = true;
  return *this;
}

JSONStreamWriter& JSONStreamWriter::beginArray() {
  separate();
  out_.push_back('[');
  stack_.push_back('a');
  needComma_ = false;
  return *this;
}

JSONStreamWriter& JSONStreamWriter::endArray() {
  bool empty = !needComma_;
  stack_.pop_back();
  if (!empty) newline();
  out_.push_back(']');
  needComma_ = true;
  return *this;
}

JSONStreamWriter& JSONStreamWriter::key(std::string_view k) {
  separate();
  appendJSONString(out_, k, options_.escapeSlash);
  out_.append(options_.pretty ? ": " : ":");
  afterKey_ = true;
  needComma_ = false;
  return *this;
}

JSONStreamWriter& JSONStreamWriter::string(std::string_view s) {
  separate();
  appendJSONString(out_, s, options_.escapeSlash);
  needComma_ = true;
  return *this;
}

JSONStreamWriter& JSONStreamWriter::number(double d) {
  if (!std::isfinite(d)) throw JSONError("non-finite number", 0);
  separate();
  appendJSONNumber(out_, d);
  needComma_ = true;
  return *this;
}

JSONStreamWriter& JSONStreamWriter::integer(std::int64_t i) {
  separate();
  out_.append(std::to_string(i));
  needComma_ = true;
  return *this;
}

JSONStreamWriter& JSONStreamWriter::unsignedInteger(std::uint64_t i) {
  separate();
  out_.append(std::to_string(i));
  needComma_ = true;
  return *this;
}

JSONStreamWriter& JSONStreamWriter::boolean(bool b) {
  separate();
  out_.append(b ? "true" : "false");
  needComma_ = true;
  return *this;
}

JSONStreamWriter& JSONStreamWriter::null() {
  separate();
  out_.append("null");
  needComma_ = true;
  return *this;
}

JSONStreamWriter& JSONStreamWriter::raw(std::string_view json) {
  separate();
  out_.append(json);
  needComma_ = true;
  return *this;
}

JSONStreamWriter& JSONStreamWriter::value(const JSONValue& v) {
  switch (v.kind()) {
    case JSONValue::Kind::object:
      beginObject();
      for (auto& [k, m] : *v.object()) {
        key(k);
        value(m);
      }
      return endObject();
    case JSONValue::Kind::array:
      beginArray();
      for (auto& m : *v.array()) value(m);
      return endArray();
    case JSONValue::Kind::string:
      return string(*v.string());
    case JSONValue::Kind::number: {
      auto* n = v.numberPayload();
      if (options_.keepNumberForms) {
        // "-0" has no integer form of its own: it stays a negative zero.
        if (n->form == JSONNumberForm::integer && !(n->exact == 0 && std::signbit(n->value))) return integer(n->exact);
        if (n->form == JSONNumberForm::bigInteger && n->unsignedExact != 0) return unsignedInteger(n->unsignedExact);
        if (!std::isfinite(n->value)) throw JSONError("non-finite number", 0);
        separate();
        appendJSONFraction(out_, n->value);
        needComma_ = true;
        return *this;
      }
      // Integer literals outside 2^53 keep their exact digits.
      if (n->form == JSONNumberForm::integer) return integer(n->exact);
      return number(n->value);
    }
    case JSONValue::Kind::boolean:
      return boolean(*v.boolean());
    case JSONValue::Kind::null:
      return null();
  }
  return *this;
}

std::string writeJSON(const JSONValue& value, const JSONWriteOptions& options) {
  JSONStreamWriter w(options);
  w.value(value);
  return std::move(w).str();
}

}  // namespace kw
