#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/DeviceReadAddressPolicy.h"
#include "platform/fake/FakeHostResolver.h"
#include "platform/linux/SystemHostResolver.h"

namespace kw::platform {
namespace {

using Policy = DeviceReadAddressPolicy;
using Verdict = Policy::Verdict;

std::vector<std::string> texts(const std::vector<IPAddress>& addresses) {
  std::vector<std::string> out;
  for (const IPAddress& address : addresses) out.push_back(address.text());
  return out;
}

struct LiteralCase {
  std::string host;
  // The address the host denotes, "" when refused.
  std::string allowedAs;
};

// Literal hosts never reach the resolver: each is judged as the address it
// denotes, in every form the system resolver reads.
TEST(DeviceReadAddressPolicyTest, LiteralAddressesAreJudgedAsTheAddressTheyDenote) {
  const std::vector<LiteralCase> cases = {
      // Loopback in the forms inet_aton accepts.
      {"127.0.0.1", ""},
      {"127.255.10.2", ""},
      {"2130706433", ""},
      {"0x7f.1", ""},
      {"0177.0.0.1", ""},
      {"127.1", ""},
      {"0x7F000001", ""},
      {"[::1]", ""},
      {"::1", ""},
      // IPv4 inside IPv6.
      {"[::ffff:127.0.0.1]", ""},
      {"[::ffff:7f00:1]", ""},
      {"[::127.0.0.1]", ""},
      {"[::ffff:10.1.2.3]", ""},
      {"[::ffff:169.254.169.254]", ""},
      {"[::ffff:93.184.216.34]", "::ffff:93.184.216.34"},
      // The well-known NAT64 prefix: a translator connects to the IPv4
      // address in the last 32 bits.
      {"[64:ff9b::7f00:1]", ""},
      {"[64:ff9b::127.0.0.1]", ""},
      {"[64:ff9b::a00:5]", ""},
      {"[64:ff9b::a9fe:a9fe]", ""},
      {"[64:ff9b::c0a8:104]", ""},
      {"[64:ff9b::6440:1]", ""},
      {"[64:ff9b::]", ""},
      {"[64:ff9b::e000:1]", ""},
      {"[64:ff9b::ffff:ffff]", ""},
      {"[64:ff9b::5db8:d822]", "64:ff9b::5db8:d822"},
      // The local-use translation prefix: where its IPv4 address sits is the
      // local network's choice, so none of it passes, public-looking or not.
      {"[64:ff9b:1::a00:5]", ""},
      {"[64:ff9b:1:a00:5::]", ""},
      {"[64:ff9b:1::5db8:d822]", ""},
      {"[64:ff9b:1:ffff:ffff:ffff:ffff:ffff]", ""},
      // Unspecified.
      {"0.0.0.0", ""},
      {"0", ""},
      {"0.1.2.3", ""},
      {"[::]", ""},
      // Link-local, cloud metadata included.
      {"169.254.169.254", ""},
      {"2852039166", ""},
      {"[fe80::1]", ""},
      {"[fe80::1%25eth0]", ""},
      {"[febf::1]", ""},
      // Private and shared.
      {"10.0.0.5", ""},
      {"10.255.255.255", ""},
      {"172.16.0.1", ""},
      {"172.31.255.254", ""},
      {"172.32.0.1", "172.32.0.1"},
      {"172.15.255.255", "172.15.255.255"},
      {"192.168.1.4", ""},
      {"192.169.0.1", "192.169.0.1"},
      {"100.64.0.1", ""},
      {"100.127.255.255", ""},
      {"100.128.0.1", "100.128.0.1"},
      {"100.63.255.255", "100.63.255.255"},
      {"[fc00::1]", ""},
      {"[fd12:3456::1]", ""},
      // Multicast and broadcast.
      {"224.0.0.1", ""},
      {"239.255.255.250", ""},
      {"255.255.255.255", ""},
      {"4294967295", ""},
      {"[ff02::1]", ""},
      // Public addresses pass, in any form.
      {"93.184.216.34", "93.184.216.34"},
      {"1572395042", "93.184.216.34"},
      {"0x5d.0xb8.0xd8.0x22", "93.184.216.34"},
      {"8.8.8.8", "8.8.8.8"},
      {"223.255.255.255", "223.255.255.255"},
      {"[2606:2800:220:1:248:1893:25c8:1946]", "2606:2800:220:1:248:1893:25c8:1946"},
      {"[fec0::1]", "fec0::1"},
  };
  FakeHostResolver resolver;
  for (const LiteralCase& c : cases) {
    SCOPED_TRACE(c.host);
    Policy::Decision decision = Policy::vet(c.host, resolver);
    if (c.allowedAs.empty()) {
      EXPECT_EQ(decision.verdict, Verdict::refused);
      EXPECT_TRUE(decision.addresses.empty());
    } else {
      EXPECT_EQ(decision.verdict, Verdict::allowed);
      EXPECT_EQ(texts(decision.addresses), std::vector<std::string>{c.allowedAs});
    }
  }
  EXPECT_TRUE(resolver.asked().empty());
}

TEST(DeviceReadAddressPolicyTest, NamesAreAllowedOnlyWhenEveryAnswerIs) {
  FakeHostResolver resolver{
      {"mixed.example", {"93.184.216.34", "10.0.0.5"}},
      {"metadata.example", {"169.254.169.254"}},
      {"mapped.example", {"2606:4700::1", "::ffff:127.0.0.1"}},
      // What a DNS64 resolver makes of a name whose only address is private.
      {"dns64.example", {"64:ff9b::a00:5"}},
      {"dns64-public.example", {"64:ff9b::5db8:d822"}},
      {"public.example", {"93.184.216.34", "2606:2800:220:1:248:1893:25c8:1946", "93.184.216.34"}},
      {"localhost", {"93.184.216.34"}},
      {"app.localhost", {"93.184.216.34"}},
  };
  struct Case {
    std::string host;
    Verdict verdict;
    std::vector<std::string> addresses;
  };
  const std::vector<Case> cases = {
      {"mixed.example", Verdict::refused, {}},
      {"metadata.example", Verdict::refused, {}},
      {"mapped.example", Verdict::refused, {}},
      {"dns64.example", Verdict::refused, {}},
      {"dns64-public.example", Verdict::allowed, {"64:ff9b::5db8:d822"}},
      // Exactly the vetted answers, each once, in the resolver's order.
      {"public.example", Verdict::allowed, {"93.184.216.34", "2606:2800:220:1:248:1893:25c8:1946"}},
      {"unknown.example", Verdict::unresolved, {}},
      // The reserved names are refused whatever a resolver says of them.
      {"localhost", Verdict::refused, {}},
      {"LocalHost.", Verdict::refused, {}},
      {"app.localhost", Verdict::refused, {}},
      {"a.b.LOCALHOST", Verdict::refused, {}},
      // Neither an address nor a name.
      {"", Verdict::refused, {}},
      {"[example.com]", Verdict::refused, {}},
      {"127.0.0.1 example.com", Verdict::refused, {}},
      {"::1:bad:", Verdict::refused, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    Policy::Decision decision = Policy::vet(c.host, resolver);
    EXPECT_EQ(decision.verdict, c.verdict);
    EXPECT_EQ(texts(decision.addresses), c.addresses);
  }
  // Names that could reach a resolver were asked once each; the reserved
  // names and malformed hosts never were.
  EXPECT_EQ(resolver.asked(),
            (std::vector<std::string>{"mixed.example", "metadata.example", "mapped.example", "dns64.example",
                                      "dns64-public.example", "public.example", "unknown.example"}));
  // Other names that end alike are ordinary names.
  EXPECT_FALSE(Policy::refusedName("notlocalhost"));
  EXPECT_FALSE(Policy::refusedName("localhost.example"));
}

TEST(DeviceReadAddressPolicyTest, TheSystemResolverAnswersLocalhostWithLoopbackAndThePolicyRefusesIt) {
  SystemHostResolver resolver;
  std::vector<IPAddress> answers = resolver.resolve("localhost");
  ASSERT_FALSE(answers.empty());
  for (const IPAddress& address : answers) EXPECT_FALSE(Policy::allowedAddress(address)) << address.text();
  EXPECT_EQ(Policy::vet("localhost", resolver).verdict, Verdict::refused);
  // The system resolver reads the numeric forms as the policy does.
  EXPECT_EQ(texts(resolver.resolve("2130706433")), std::vector<std::string>{"127.0.0.1"});
  EXPECT_EQ(texts(resolver.resolve("0x7f.1")), std::vector<std::string>{"127.0.0.1"});
}

}  // namespace
}  // namespace kw::platform
