// The edition's identity, and the companion pairing code read back by a
// real barcode reader (zbarimg) from a PNG of our bitmap.
#include <png.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "features/devicehost/NativeChannelIdentity.h"
#include "features/devicehost/NativeCompanionPairingQRCode.h"
#include "tests/support/files/TemporaryFolder.h"

namespace kw {
namespace {

TEST(ChannelIdentity, TheDistributionWordDecidesTheEdition) {
  EXPECT_EQ(NativeChannelIdentity::distribution({}), "local");
  EXPECT_EQ(NativeChannelIdentity::distribution({{"KelwickDistribution", 3}}), "local");
  EXPECT_EQ(NativeChannelIdentity::distribution({{"KelwickDistribution", "mas"}}), "mas");

  const std::filesystem::path data = "/home/u/.local/share";
  const struct {
    const char* word;
    bool selfHosted;
    bool hotkey;
    std::filesystem::path root;
  } cases[] = {
      {"local", true, true, data / "Kelwick Native Evaluation"},
      {"mas", false, false, data / "Kelwick"},
      {"steam", false, true, data / "Kelwick Native Evaluation"},
      {"direct", false, true, data / "Kelwick Native Evaluation"},
      // Unknown to the registry: the self-hosted row, never a stop.
      {"nightly", true, true, data / "Kelwick Native Evaluation"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NativeChannelIdentity::selfHostedEdition(c.word), c.selfHosted) << c.word;
    EXPECT_EQ(NativeChannelIdentity::supportsGlobalVoiceHotkey(c.word), c.hotkey) << c.word;
    EXPECT_EQ(NativeChannelIdentity::profileRoot(c.word, data), c.root) << c.word;
  }
}

TEST(ChannelIdentity, ASandboxedProfileMustResolveInsideTheContainer) {
  kw::testing::TemporaryFolder folder;
  const auto container = folder / "container";
  std::filesystem::create_directories(container / "inner" / "deeper");
  std::filesystem::create_directories(folder / "container2");
  std::filesystem::create_symlink(container / "inner", folder / "link-in");
  std::filesystem::create_symlink(folder / "container2", container / "link-out");
  const struct {
    std::filesystem::path profile;
    bool allowed;
  } cases[] = {
      {container, true},
      {container / "inner" / "deeper", true},
      {container / "not-yet" / "made", true},
      {folder / "link-in", true},
      {container / "link-out", false},
      {folder / "container2", false},
      {container / ".." / "container2", false},
      {folder.path(), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NativeChannelIdentity::allowsMasProfile(c.profile, container), c.allowed) << c.profile;
  }
  EXPECT_FALSE(NativeChannelIdentity::allowsMasProfile(container, ""));
}

TEST(ChannelIdentity, KeychainServicesByApplicationId) {
  const struct {
    const char* id;
    const char* service;
  } cases[] = {
      {"vantrel.kelwick.steam", "vantrel.kelwick.native-steam"},
      {"vantrel.kelwick.macos", "vantrel.kelwick.macos"},
      {"vantrel.kelwick.mas-candidate", "vantrel.kelwick.mas-candidate"},
      {"vantrel.kelwick.native-preview", "vantrel.kelwick.native-preview"},
      {"vantrel.kelwick.macos.beta", "vantrel.kelwick.native-evaluation"},
      {"", "vantrel.kelwick.native-evaluation"},
  };
  for (const auto& c : cases) EXPECT_EQ(NativeChannelIdentity::keychainService(c.id), c.service) << c.id;
}

const std::string kEndpoint = "https://kelwick.example.com/api/v2";
const std::string kChallenge = "AbCdEfGhIjKlMnOpQr_-09";  // 22 characters

TEST(PairingCode, ThePayloadIsSortedCompactJsonWithEscapedSlashes) {
  EXPECT_EQ(NativeCompanionPairingQRCode::payload(kEndpoint, kChallenge, "01234567"),
            "{\"challengeId\":\"AbCdEfGhIjKlMnOpQr_-09\",\"code\":\"01234567\","
            "\"endpoint\":\"https:\\/\\/kelwick.example.com\\/api\\/v2\"}");
  const struct {
    std::string endpoint;
    std::string challenge;
    std::string code;
  } invalid[] = {
      {kEndpoint, kChallenge.substr(1), "01234567"},
      {kEndpoint, kChallenge + "x", "01234567"},
      {kEndpoint, "AbCdEfGhIjKlMnOpQr+-09", "01234567"},
      {kEndpoint, "AbCdEfGhIjKlMnOpQr/-09", "01234567"},
      {kEndpoint, kChallenge, "0123456"},
      {kEndpoint, kChallenge, "0123456a"},
      {"not an endpoint", kChallenge, "01234567"},
  };
  for (const auto& c : invalid) {
    EXPECT_FALSE(NativeCompanionPairingQRCode::payload(c.endpoint, c.challenge, c.code))
        << c.endpoint << " " << c.challenge << " " << c.code;
    EXPECT_FALSE(NativeCompanionPairingQRCode::image(c.endpoint, c.challenge, c.code));
  }
}

bool writePng(const std::filesystem::path& path, const NativeGrayBitmap& bitmap) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(bitmap.width), static_cast<png_uint_32>(bitmap.height), 8,
               PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < bitmap.height; ++y) {
    png_write_row(png, bitmap.pixels.data() + static_cast<std::size_t>(y) * bitmap.width);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0;
}

std::string decode(const std::filesystem::path& png) {
  const std::string command = "zbarimg --quiet --raw '" + png.string() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string out;
  char buffer[512];
  while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  if (pipe != nullptr) ::pclose(pipe);
  return out;
}

TEST(PairingCode, TheImageScansBackToExactlyThePayload) {
  const auto payload = NativeCompanionPairingQRCode::payload(kEndpoint, kChallenge, "01234567");
  const auto image = NativeCompanionPairingQRCode::image(kEndpoint, kChallenge, "01234567");
  ASSERT_TRUE(payload && image);
  // Square, six pixels a module, 48 more for the margins, and a QR size
  // (21 modules plus 4 per version).
  ASSERT_EQ(image->width, image->height);
  const int modules = (image->width - 48) / 6;
  EXPECT_EQ(image->width, modules * 6 + 48);
  EXPECT_EQ((modules - 21) % 4, 0) << modules;
  // White all around the code; the finder pattern's corner is dark.
  for (int i = 0; i < image->width; ++i) {
    for (const int edge : {0, 23, image->width - 24, image->width - 1}) {
      ASSERT_EQ(image->at(i, edge), 255) << i << "," << edge;
      ASSERT_EQ(image->at(edge, i), 255) << edge << "," << i;
    }
  }
  EXPECT_EQ(image->at(24, 24), 0);
  EXPECT_EQ(image->at(29, 29), 0);

  kw::testing::TemporaryFolder folder;
  ASSERT_TRUE(writePng(folder / "code.png", *image));
  EXPECT_EQ(decode(folder / "code.png"), *payload + "\n");
}

}  // namespace
}  // namespace kw
