#include "features/sensing/NativeOcrRedactor.h"

#include <gtest/gtest.h>

#include "support/base/NativeError.h"

namespace {

TEST(NativeOcrRedactor, Rules) {
  struct Case {
    const char* input;
    const char* output;
  };
  const Case cases[] = {
      {"PassWord: hunter2", "PassWord: [REDACTED]"},
      {"password：hunter2 next", "password: [REDACTED] next"},
      {"api_key = abc123", "api_key: [REDACTED]"},
      {"password: \"hunter2\" x", "password: [REDACTED]\" x"},
      // Without a colon or an equals sign the English rule leaves it alone.
      {"password hunter2", "password hunter2"},
      {"密码   hunter2", "密码: [REDACTED]"},
      {"Your Verification Code is 123456.", "Your Verification Code is [REDACTED]."},
      {"123456 is your verification code", "[REDACTED] is your verification code"},
      // The code words in any case, in their case folding too ("ſ" is "s"),
      // and in Chinese; a number without such a word is no code.
      {"OTP 482193 expires", "OTP [REDACTED] expires"},
      {"one-time paſsword: 4821", "one-time paſsword: [REDACTED]"},
      {"PİN 4821", "PİN 4821"},
      {"验证码 6620", "验证码 [REDACTED]"},
      {"order 4821 shipped", "order 4821 shipped"},
      {"Authorization: Bearer abcdefghij.klm", "Authorization: Bearer [REDACTED]"},
      {"bearer: abcdefghijk", "bearer: [REDACTED]"},
      {"card 4111 1111 1111 1111", "card [REDACTED_CARD]"},
      {"card **** **** **** 1234", "card [REDACTED_CARD]"},
      {"mail john.doe [at] example (dot) com now", "mail [REDACTED_EMAIL] now"},
      {"mail a.b@example.org", "mail [REDACTED_EMAIL]"},
      {"ssn 123-45-6789", "ssn US_SOCIAL_SECURITY_NUMBER"},
      {"see https://example.com/path", "see https://example.com/path"},
      {"see https://example.com/p?token=abc&x=1 now", "see [REDACTED_URL] now"},
      {"call +1 415 555 2671", "call [REDACTED_PHONE]"},
      // Numbers whose digits stand at most one character apart, and ones
      // spread wider.
      {"call (415) 555-2671 or 415.555.2672", "call [REDACTED_PHONE] or [REDACTED_PHONE]"},
      {"ssn 123 45 6789", "ssn US_SOCIAL_SECURITY_NUMBER"},
      {"card 4111-1111-1111-1111 ok", "card [REDACTED_CARD]ok"},
      {"card 4111  1111  1111  1111", "card 4111  1111  1111  1111"},
      {"Weekly review 1234 with ann@example.com, call 555-123-4567",
       "Weekly review 1234 with [REDACTED_EMAIL], call [REDACTED_PHONE]"},
      // "\b" is ASCII: a Chinese character before the digits is a boundary.
      {"身份证11010519491231002X号", "身份证[REDACTED_ID]号"},
      // Full-width digits are not digits.
      {"１２３４５６７８９０１", "１２３４５６７８９０１"},
      {"nothing to see", "nothing to see"},
  };
  for (const Case& c : cases) EXPECT_EQ(NativeOcrRedactor::redact(c.input), c.output) << c.input;
}

TEST(NativeOcrRedactor, SizeLimitCountsUTF8Bytes) {
  EXPECT_EQ(NativeOcrRedactor::redact(std::string(1'048'576, 'a')).size(), 1'048'576u);
  EXPECT_THROW(
      {
        try {
          NativeOcrRedactor::redact(std::string(1'048'577, 'a'));
        } catch (const kw::NativeError& e) {
          EXPECT_EQ(e.message(), "ocr_text_too_large");
          EXPECT_FALSE(e.code());
          throw;
        }
      },
      kw::NativeError);
  // 349,526 Chinese characters: fewer than the limit, but 1,048,578 bytes.
  std::string chinese;
  for (int i = 0; i < 349'526; ++i) chinese += "字";
  EXPECT_THROW(NativeOcrRedactor::redact(chinese), kw::NativeError);
}

}  // namespace
