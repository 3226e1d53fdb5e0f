#include "support/base/Base64.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

TEST(Base64Test, RoundTripsEveryLengthAndByte) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  for (std::size_t n = 0; n <= 7; ++n) {
    std::string part = bytes.substr(250 - n, n);
    EXPECT_EQ(decodeBase64Strict(encodeBase64(part)), part) << n;
  }
  EXPECT_EQ(decodeBase64Strict(encodeBase64(bytes)), bytes);
  EXPECT_EQ(encodeBase64("中"), "5Lit");
  EXPECT_EQ(encodeBase64("ab"), "YWI=");
}

TEST(Base64Test, StrictDecodingRefusesAnythingOutsideTheAlphabet) {
  const char* invalid[] = {
      "YWI",       // not a multiple of four
      "YW\nI=",    // line break
      "YWI= ",     // trailing space
      "YW=I",      // padding inside a group
      "YQ==YWI=",  // padding before the end
      "YWJ=",      // unused bits set
      "YR==",      // unused bits set
      "Y===",      // too much padding
      "YW-_",      // URL-safe alphabet
  };
  for (const char* text : invalid) EXPECT_EQ(decodeBase64Strict(text), std::nullopt) << text;
  EXPECT_EQ(decodeBase64Strict(""), std::string());
  EXPECT_EQ(decodeBase64Strict("YQ=="), "a");
}

}  // namespace
}  // namespace kw
