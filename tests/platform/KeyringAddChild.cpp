// A separate program for the keyring tests: adds the items "account-0" to
// "account-(COUNT-1)" of SERVICE through a store that serialises its adds with
// LOCKFILE, so that a test can race two processes adding the same items. Each
// item holds NAME, and its tag is NAME's first byte 32 times, so that the
// items of two racers differ.
//
//   kw_keyring_add_child LOCKFILE SERVICE COUNT NAME
//
// It reaches the keyring first and writes "ready" on standard output. Then
// for each account it waits for a line on standard input, so that a test can
// start both racers' adds of one account together, adds, and prints "1" when
// its add won or "0" when the item was there.

#include <cstdlib>
#include <iostream>
#include <string>

#include "platform/linux/SecretServiceItemStore.h"

int main(int argc, char** argv) {
  if (!std::getenv("KW_PRIVATE_KEYRING") || argc != 5) {
    std::cerr << "usage (inside tests/with-private-keyring): kw_keyring_add_child LOCKFILE SERVICE COUNT NAME\n";
    return 2;
  }
  using namespace kw::platform;
  try {
    SecretServiceItemStore store{std::filesystem::path(argv[1])};
    const std::string service = argv[2];
    const int count = std::stoi(argv[3]);
    const std::string name = argv[4];
    ItemTag tag;
    tag.fill(static_cast<std::uint8_t>(name.at(0)));
    // The first call opens the session; it is done before the start so that
    // neither racer begins behind the other.
    store.read(service, "warm-up");
    std::cout << "ready" << std::endl;
    std::string go;
    for (int i = 0; i < count && std::getline(std::cin, go); ++i) {
      const std::string account = "account-" + std::to_string(i);
      std::cout << (store.add(service, account, name, tag, "race") ? "1" : "0") << std::endl;
    }
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "kw_keyring_add_child: " << e.what() << "\n";
    return 1;
  }
}
