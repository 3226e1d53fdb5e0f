#include <gtest/gtest.h>

#include "support/base/Digest.h"
#include "support/base/SecureRandom.h"

namespace kw {
namespace {

TEST(DigestTest, KnownSHA256Values) {
  EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  const std::uint8_t bytes[] = {0x00, 0x0f, 0xa0, 0xff};
  EXPECT_EQ(lowerHex(bytes), "000fa0ff");
}

TEST(DigestTest, HasherInPiecesEqualsOneShotAndStartsOverAfterFinish) {
  SHA256Hasher hasher;
  hasher.update("a");
  hasher.update("");
  hasher.update("bc");
  EXPECT_EQ(lowerHex(hasher.finish()), sha256Hex("abc"));
  hasher.update("abc");
  SHA256Hasher moved = std::move(hasher);
  EXPECT_EQ(lowerHex(moved.finish()), sha256Hex("abc"));
}

TEST(SecureRandomTest, SecretTokensAreUnpaddedURLSafeAndFresh) {
  auto first = makeSecretToken();
  auto second = makeSecretToken();
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  for (const auto& token : {*first, *second}) {
    EXPECT_EQ(token.size(), 43u);
    for (char c : token) {
      EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') << token;
    }
  }
}

}  // namespace
}  // namespace kw
