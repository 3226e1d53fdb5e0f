// kw_embed_client_data OUTPUT.cpp IDENTIFIER=DOCUMENT.json ...
//
// Reads each readable JSON source, checks it (one object, "schemaVersion" as
// its first key, no key named twice in one object), removes the white space
// between tokens, and writes a C++ file that defines one base64 text constant
// per document in kw::client_data_text. The program decodes these constants on
// first use; checking here turns a broken source into a failed build instead
// of a program that stops on its first text lookup.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

namespace {

struct Failure {
  std::string what;
};

// Checks the shape the loader relies on; RapidJSON checks the syntax.
class SourceChecker : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, SourceChecker> {
 public:
  bool Default() { return value(); }
  bool String(const char*, rapidjson::SizeType, bool) { return value(); }
  bool StartObject() {
    if (depth_ == 0) rootIsObject_ = true;
    ++depth_;
    keys_.emplace_back();
    return true;
  }
  bool Key(const char* s, rapidjson::SizeType n, bool) {
    std::string key(s, n);
    if (depth_ == 1 && !sawRootKey_) {
      sawRootKey_ = true;
      if (key != "schemaVersion") return fail("the first key is \"" + key + "\", not \"schemaVersion\"");
    }
    if (!keys_.back().insert(key).second) return fail("the key \"" + key + "\" appears twice in one object");
    return true;
  }
  bool EndObject(rapidjson::SizeType) {
    keys_.pop_back();
    --depth_;
    return true;
  }
  bool StartArray() {
    ++depth_;
    keys_.emplace_back();
    return true;
  }
  bool EndArray(rapidjson::SizeType) { return EndObject(0); }

  bool rootIsObject() const { return rootIsObject_; }
  bool sawRootKey() const { return sawRootKey_; }
  const std::string& problem() const { return problem_; }

 private:
  bool value() { return true; }
  bool fail(std::string what) {
    problem_ = std::move(what);
    return false;
  }
  int depth_ = 0;
  bool rootIsObject_ = false;
  bool sawRootKey_ = false;
  std::vector<std::set<std::string>> keys_;
  std::string problem_;
};

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Failure{"cannot read " + path};
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void check(const std::string& json, const std::string& path) {
  SourceChecker checker;
  rapidjson::Reader reader;
  rapidjson::StringStream ss(json.c_str());
  rapidjson::ParseResult r = reader.Parse<rapidjson::kParseValidateEncodingFlag>(ss, checker);
  if (!r) {
    std::string why = checker.problem().empty() ? rapidjson::GetParseError_En(r.Code()) : checker.problem();
    throw Failure{path + ": " + why + " (byte " + std::to_string(r.Offset()) + ")"};
  }
  if (!checker.rootIsObject() || !checker.sawRootKey()) throw Failure{path + ": not an object with \"schemaVersion\" first"};
}

// Drops the white space between tokens; strings are copied untouched, so
// number literals and escapes keep the form the author wrote.
std::string compact(const std::string& json) {
  std::string out;
  out.reserve(json.size());
  bool inString = false;
  bool escaped = false;
  for (char c : json) {
    if (inString) {
      out += c;
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
      out += c;
    } else if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
      out += c;
    }
  }
  return out;
}

std::string base64(const std::string& bytes) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                 static_cast<unsigned char>(bytes[i + 2]);
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    out += alphabet[v & 63];
  }
  std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += rest == 2 ? alphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// Long literals are split into adjacent pieces so the generated file stays
// readable by editors; the compiler joins them into one constant.
void writeConstant(std::ostream& out, const std::string& identifier, const std::string& text) {
  const std::size_t piece = 4096;
  out << "extern const std::string_view " << identifier << ";\n";
  out << "const std::string_view " << identifier << " =\n";
  if (text.empty()) out << "    \"\"";
  for (std::size_t at = 0; at < text.size(); at += piece) {
    out << "    \"" << text.substr(at, piece) << "\"";
    if (at + piece < text.size()) out << "\n";
  }
  out << ";\n\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: kw_embed_client_data OUTPUT.cpp IDENTIFIER=DOCUMENT.json ...\n";
    return 2;
  }
  try {
    std::ostringstream out;
    out << "// Generated by kw_embed_client_data from resources/client-data. Do not edit.\n";
    out << "#include <string_view>\n\nnamespace kw::client_data_text {\n\n";
    for (int i = 2; i < argc; ++i) {
      std::string arg = argv[i];
      auto eq = arg.find('=');
      if (eq == std::string::npos || eq == 0) throw Failure{"expected IDENTIFIER=PATH, got " + arg};
      std::string path = arg.substr(eq + 1);
      std::string json = readFile(path);
      check(json, path);
      writeConstant(out, arg.substr(0, eq), base64(compact(json)));
    }
    out << "}  // namespace kw::client_data_text\n";
    std::string target = argv[1];
    std::string temporary = target + ".tmp";
    {
      std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
      file << out.str();
      if (!file.flush()) throw Failure{"cannot write " + temporary};
    }
    if (std::rename(temporary.c_str(), target.c_str()) != 0) throw Failure{"cannot replace " + target};
  } catch (const Failure& f) {
    std::cerr << "kw_embed_client_data: " << f.what << "\n";
    return 1;
  }
  return 0;
}
