#include "tests/features/transfer/LegacyProfileFixture.h"

#include <openssl/evp.h>
#include <sqlite3.h>
#include <zip.h>

#include <algorithm>
#include <stdexcept>

#include <gtest/gtest.h>

#include "services/NativeFailureCode.h"
#include "support/json/JSON.h"

namespace kw::testing {

SecureBytes testKey(char fill) {
  SecureBytes key(16);
  for (std::size_t i = 0; i < 16; ++i) key.data()[i] = static_cast<std::uint8_t>(fill + static_cast<char>(i));
  return key;
}

std::string encryptV10(std::string_view plaintext, const SecureBytes& key) {
  static const unsigned char iv[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  std::string out(plaintext.size() + 16, '\0');
  int written = 0, last = 0;
  EVP_EncryptInit_ex(context, EVP_aes_128_cbc(), nullptr, key.data(), iv);
  EVP_EncryptUpdate(context, reinterpret_cast<unsigned char*>(out.data()), &written,
                    reinterpret_cast<const unsigned char*>(plaintext.data()), static_cast<int>(plaintext.size()));
  EVP_EncryptFinal_ex(context, reinterpret_cast<unsigned char*>(out.data()) + written, &last);
  EVP_CIPHER_CTX_free(context);
  out.resize(static_cast<std::size_t>(written + last));
  return "v10" + out;
}

void sqlite(const std::filesystem::path& file, const std::string& sql) {
  std::filesystem::create_directories(file.parent_path());
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) throw std::runtime_error("cannot open " + file.string());
  char* error = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  std::string message = error ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  if (rc != SQLITE_OK) throw std::runtime_error("sql failed: " + message);
}

LegacyProfile::LegacyProfile() { std::filesystem::create_directory(path()); }

LegacyProfile& LegacyProfile::file(const std::string& name, std::string_view bytes) {
  writeFile(path() / name, bytes);
  return *this;
}

LegacyProfile& LegacyProfile::database(const std::string& name, const std::string& sql) {
  sqlite(path() / name, sql);
  return *this;
}

const JSONValue& ReadPackage::record(std::string_view kind, std::string_view id) const {
  for (const JSONValue& r : records)
    if (r.text("kind", "") == kind && r.text("id", "") == id) return r;
  ADD_FAILURE() << "no record " << kind << " " << id;
  static const JSONValue none;
  return none;
}

bool ReadPackage::has(std::string_view kind, std::string_view id) const {
  return std::any_of(records.begin(), records.end(),
                     [&](const JSONValue& r) { return r.text("kind", "") == kind && r.text("id", "") == id; });
}

std::vector<std::string> ReadPackage::ids(std::string_view kind) const {
  std::vector<std::string> out;
  for (const JSONValue& r : records)
    if (r.text("kind", "") == kind) out.push_back(r.text("id", ""));
  return out;
}

NativeLegacyImportCount ReadPackage::count(std::string_view key) const {
  const JSONValue* counts = manifest.find("counts");
  const JSONValue* entry = counts ? counts->find(key) : nullptr;
  if (!entry) {
    ADD_FAILURE() << "no count " << key;
    return {};
  }
  return NativeLegacyImportCount::fromJSON(*entry);
}

ReadPackage readPackage(const std::filesystem::path& archive) {
  ReadPackage out;
  int error = 0;
  zip_t* zip = zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (!zip) throw std::runtime_error("libzip cannot open the package: " + std::to_string(error));
  for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &st);
    zip_file_t* file = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
    std::string data(st.size, '\0');
    if (st.size) zip_fread(file, data.data(), st.size);
    zip_fclose(file);
    out.entryNames.push_back(st.name);
    if (std::string(st.name) == "records.jsonl") out.recordsText = data;
    if (std::string(st.name) == "manifest.json") out.manifestText = data;
  }
  zip_close(zip);
  std::size_t start = 0;
  while (start < out.recordsText.size()) {
    std::size_t end = out.recordsText.find('\n', start);
    if (end == std::string::npos) throw std::runtime_error("records.jsonl does not end in a line feed");
    out.records.push_back(parseJSON(std::string_view(out.recordsText).substr(start, end - start)));
    start = end + 1;
  }
  out.manifest = parseJSON(out.manifestText);
  return out;
}

Built buildProfile(const LegacyProfile& profile, std::vector<SecureBytes> keys,
                   NativeLegacyProfilePackage::CheckCancelled checkCancelled,
                   NativeLegacyProfilePackage::AfterRead afterRead) {
  const auto output = profile.scratch() / "out.zip";
  std::filesystem::remove(output);
  Built built;
  built.package = NativeLegacyProfilePackage::build(profile.path(), output, std::move(keys), std::move(checkCancelled),
                                                    std::move(afterRead));
  built.read = readPackage(output);
  return built;
}

std::string buildFailure(const LegacyProfile& profile, const std::filesystem::path& output,
                         NativeLegacyProfilePackage::CheckCancelled checkCancelled,
                         NativeLegacyProfilePackage::AfterRead afterRead) {
  try {
    NativeLegacyProfilePackage::build(profile.path(), output, {}, std::move(checkCancelled), std::move(afterRead));
  } catch (...) {
    return NativeFailureCode::of(std::current_exception());
  }
  return "no failure";
}

std::vector<std::string> entriesOf(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace kw::testing
