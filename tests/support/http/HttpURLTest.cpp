#include <gtest/gtest.h>

#include "support/http/HttpURL.h"

namespace kw {
namespace {

TEST(HttpURL, SplitsComponentsAndKeepsEmptyOnesPresent) {
  auto parts = splitURL("http://localhost:8080/base/?");
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->scheme, "http");
  EXPECT_EQ(parts->host, "localhost");
  EXPECT_EQ(parts->port, "8080");
  EXPECT_EQ(parts->path, "/base/");
  EXPECT_EQ(parts->query, "");  // present though empty
  EXPECT_FALSE(parts->fragment);
  EXPECT_FALSE(parts->user);

  auto withUser = splitURL("https://@example.com/x#");
  ASSERT_TRUE(withUser);
  EXPECT_EQ(withUser->user, "");
  EXPECT_EQ(withUser->fragment, "");

  EXPECT_EQ(splitURL("http://[::1]:9/")->host, "[::1]");
  EXPECT_FALSE(splitURL("no scheme here"));
}

TEST(HttpURL, NoAuthorityMeansNoHost) {
  struct Case {
    const char* url;
    const char* path;
  } cases[] = {
      {"https:///path", "/path"},
      {"https:/host/x?q", "/host/x"},
      {"file:///tmp", "/tmp"},
  };
  for (const Case& c : cases) {
    auto parts = splitURL(c.url);
    ASSERT_TRUE(parts) << c.url;
    EXPECT_EQ(parts->host, "") << c.url;
    EXPECT_FALSE(parts->port) << c.url;
    EXPECT_EQ(parts->path, c.path) << c.url;
  }
}

TEST(HttpURL, AppendsAPathComponentWithExactlyOneSlash) {
  struct Case {
    const char* base;
    const char* component;
    const char* expected;
  } cases[] = {
      {"https://h", "v1/session", "https://h/v1/session"},
      {"https://h/", "v1/session", "https://h/v1/session"},
      {"http://localhost:8080/api", "v1/session", "http://localhost:8080/api/v1/session"},
      {"http://localhost:8080/api//", "/v1/session", "http://localhost:8080/api/v1/session"},
      {"https://relay.example/relay/ev", "batch/", "https://relay.example/relay/ev/batch/"},
      {"https://h/x?y=1", "batch/", "https://h/x/batch/?y=1"},
  };
  for (const Case& c : cases) EXPECT_EQ(appendingPathComponent(c.base, c.component), c.expected) << c.base;
}

TEST(HttpURL, PercentEncodesEverythingButUnreservedBytes) {
  EXPECT_EQ(percentEncodeQueryComponent("a+b c"), "a%2Bb%20c");
  EXPECT_EQ(percentEncodeQueryComponent("Az09-._~"), "Az09-._~");
  EXPECT_EQ(percentEncodeQueryComponent("é&="), "%C3%A9%26%3D");
  EXPECT_EQ(encodeQuery({{"generation", "g1"}, {"day", "2025-03-07"}, {"q", "x+y"}}),
            "generation=g1&day=2025-03-07&q=x%2By");
  EXPECT_EQ(pathOfURL("https://h:1/a/b?c=/d#e"), "/a/b");
  EXPECT_EQ(pathOfURL("https://h?c=/d"), "");
}

}  // namespace
}  // namespace kw
