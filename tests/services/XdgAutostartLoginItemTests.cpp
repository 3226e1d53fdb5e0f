// The login item as an XDG autostart entry, in a configuration home of the
// test's own; its Exec line is run by the desktop's own launcher (gio).
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "services/XdgAutostartLoginItem.h"
#include "tests/support/files/TemporaryFolder.h"

namespace {

using kw::XdgAutostartLoginItem;
using kw::platform::LoginItem;

TEST(XdgAutostartLoginItem, FolderFollowsTheConfigurationHome) {
  struct Case {
    const char* configHome;
    const char* home;
    std::optional<std::string> folder;
  };
  const Case cases[] = {
      {"/cfg", "/home/u", "/cfg/autostart"},
      {nullptr, "/home/u", "/home/u/.config/autostart"},
      // The desktop ignores a relative configuration home.
      {"cfg", "/home/u", "/home/u/.config/autostart"},
      {"", "/home/u", "/home/u/.config/autostart"},
      {nullptr, nullptr, std::nullopt},
      {"rel", "also-rel", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto folder = XdgAutostartLoginItem::standardFolder(c.configHome, c.home);
    EXPECT_EQ(folder ? std::optional<std::string>(folder->string()) : std::nullopt, c.folder)
        << (c.configHome ? c.configHome : "(unset)");
  }
}

TEST(XdgAutostartLoginItem, RegisteringWritesTheEntryAndUnregisteringRemovesIt) {
  kw::testing::TemporaryFolder folder;
  XdgAutostartLoginItem item(folder / "config" / "autostart", "/opt/kelwick/bin/kelwick");
  EXPECT_EQ(item.status(), LoginItem::Status::notRegistered);
  item.unregisterItem();  // nothing to remove is no failure

  item.registerItem();  // makes the missing folders
  EXPECT_EQ(item.file(), folder / "config" / "autostart" / "kelwick.desktop");
  EXPECT_EQ(item.status(), LoginItem::Status::enabled);
  const std::string text = kw::testing::readFile(item.file());
  EXPECT_NE(text.find("Exec=\"/opt/kelwick/bin/kelwick\" --launch-at-login\n"), std::string::npos) << text;
  item.registerItem();  // again: the same entry
  EXPECT_EQ(kw::testing::readFile(item.file()), text);

  item.unregisterItem();
  EXPECT_FALSE(std::filesystem::exists(item.file()));
  EXPECT_EQ(item.status(), LoginItem::Status::notRegistered);
}

TEST(XdgAutostartLoginItem, AnEntryTheSessionSwitchedOffOrOfAnotherProgramIsNotRegistered) {
  kw::testing::TemporaryFolder folder;
  XdgAutostartLoginItem item(folder.path(), "/usr/bin/kelwick");
  const std::string ours = "Exec=\"/usr/bin/kelwick\" --launch-at-login\n";
  const struct {
    std::string text;
    LoginItem::Status status;
  } cases[] = {
      {"[Desktop Entry]\n" + ours + "Hidden=true\n", LoginItem::Status::notRegistered},
      {"[Desktop Entry]\n" + ours + "X-GNOME-Autostart-enabled = false\n", LoginItem::Status::notRegistered},
      // Keys of another group do not speak for the entry.
      {"[Desktop Entry]\n" + ours + "[Desktop Action x]\nHidden=true\n", LoginItem::Status::enabled},
      {"[Desktop Entry]\n" + ours + "Hidden=false\n", LoginItem::Status::enabled},
      // Another install's program, or ours with other arguments.
      {"[Desktop Entry]\nExec=\"/opt/old/kelwick\" --launch-at-login\n", LoginItem::Status::notRegistered},
      {"[Desktop Entry]\nExec=kelwick\n", LoginItem::Status::notRegistered},
      {"[Desktop Entry]\n[Desktop Action x]\n" + ours, LoginItem::Status::notRegistered},
  };
  for (const auto& c : cases) {
    kw::testing::writeFile(item.file(), c.text);
    EXPECT_EQ(item.status(), c.status) << c.text;
  }
  kw::testing::writeFile(item.file(), cases[0].text);
  item.registerItem();
  EXPECT_EQ(item.status(), LoginItem::Status::enabled);
}

TEST(XdgAutostartLoginItem, AFailedWriteIsThrownAndLeavesNoEntry) {
  kw::testing::TemporaryFolder folder;
  // A file where the folder should be.
  kw::testing::writeFile(folder / "autostart", "");
  XdgAutostartLoginItem item(folder / "autostart", "/usr/bin/kelwick");
  EXPECT_THROW(item.registerItem(), std::system_error);
  EXPECT_EQ(item.status(), LoginItem::Status::notRegistered);

  XdgAutostartLoginItem broken(folder / "other", "/usr/bin/kel\nwick");
  EXPECT_THROW(broken.registerItem(), std::invalid_argument);
  EXPECT_FALSE(std::filesystem::exists(broken.file()));
}

// The Exec value, built in the entry's three layers: the path quoted with
// `"`, `` ` ``, `$` and `\` escaped by a backslash, then every `%` doubled
// (a field code otherwise), then every backslash doubled again (the escape
// of all string values in a desktop file).
TEST(XdgAutostartLoginItem, TheExecValueEscapesWhatEachLayerReads) {
  struct Case {
    const char* path;
    const char* exec;
  };
  const Case cases[] = {
      {"/opt/kelwick/bin/kelwick", R"("/opt/kelwick/bin/kelwick")"},
      {"/opt/my apps/kelwick", R"("/opt/my apps/kelwick")"},
      {"/opt/$HOME/kelwick", R"("/opt/\\$HOME/kelwick")"},
      {"/opt/`id`/kelwick", R"("/opt/\\`id\\`/kelwick")"},
      {"/opt/say \"hi\"/kelwick", R"("/opt/say \\"hi\\"/kelwick")"},
      {"/opt/back\\slash/kelwick", R"("/opt/back\\\\slash/kelwick")"},
      {"/opt/100%/kelwick", R"("/opt/100%%/kelwick")"},
      {"/opt/%f %u %%/kelwick", R"("/opt/%%f %%u %%%%/kelwick")"},
      {"/opt/'single'/kelwick", R"("/opt/'single'/kelwick")"},
      {"/opt/a\\$b`%\"/kelwick", R"("/opt/a\\\\\\$b\\`%%\\"/kelwick")"},
  };
  for (const Case& c : cases) {
    const std::string text = XdgAutostartLoginItem::entry(c.path);
    const std::string line = "\nExec=" + std::string(c.exec) + " --launch-at-login\n";
    EXPECT_NE(text.find(line), std::string::npos) << c.path << "\n" << text;
  }
}

// The desktop's launcher unquotes the Exec line back into the program's
// path, however odd, and the one switch. (No "%": GLib's launcher refuses a
// program path holding one, however it is escaped.)
TEST(XdgAutostartLoginItem, TheDesktopLauncherRunsTheProgramWithTheSwitch) {
  kw::testing::TemporaryFolder folder;
  const auto programFolder = folder / "odd $HOME `x` \"q\" back\\slash";
  std::filesystem::create_directories(programFolder);
  const auto fifo = folder / "arguments";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto program = programFolder / "kelwick";
  kw::testing::writeFile(program, "#!/bin/sh\nprintf '%s|' \"$0\" \"$@\" > \"" + fifo.string() + "\"\n");
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);

  XdgAutostartLoginItem item(folder / "autostart", program);
  item.registerItem();
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const std::string command = "gio launch '" + item.file().string() + "' </dev/null >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);

  std::string received;
  pollfd ready{reader, POLLIN, 0};
  while (::poll(&ready, 1, 10000) > 0) {
    char bytes[512];
    const ssize_t count = ::read(reader, bytes, sizeof(bytes));
    if (count <= 0) break;  // the program wrote and closed
    received.append(bytes, static_cast<std::size_t>(count));
  }
  ::close(reader);
  EXPECT_EQ(received, program.string() + "|--launch-at-login|");
}

}  // namespace
