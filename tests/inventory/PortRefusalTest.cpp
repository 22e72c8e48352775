// The words for a serial port the system would not open: what the advice for a refused access
// names, read from the port's file (its group and mode), on real files and a real pseudo-terminal.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/inventory/PortRefusal.h"
#include "shared/Conversions.h"

namespace {

namespace fs = std::filesystem;

const HRESULT kAccessDenied = HRESULT_FROM_WIN32(5);
const std::wstring kDenied = L"Access denied: your user may not open this port. ";
const std::wstring kAdministrator =
    L". Ask the administrator to give the port a group that may (a udev rule), then join that group and log "
    L"in again.";

std::wstring GroupOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return L"?";
  const struct group* entry = ::getgrgid(st.st_gid);
  return entry ? CConversions::Utf8ToWideLenient(entry->gr_name) : std::to_wstring(st.st_gid);
}

class PortRefusalTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kv_port_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
  // A file standing in for a port's device node, with that mode.
  std::string Port(const std::string& name, mode_t mode) {
    const std::string path = folder + "/" + name;
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    EXPECT_GE(fd, 0);
    ::close(fd);
    EXPECT_EQ(::chmod(path.c_str(), mode), 0);
    return path;
  }
  std::string folder;
};

// Joining the port's group helps only where that group may read and write it and is not root's;
// elsewhere the administrator must give the port such a group first, and the advice says so.
// Each case that needs something of the system or of the user (a pseudo-terminal, a group to give
// the file) skips with the reason where it cannot be set up.
TEST_F(PortRefusalTest, APortOnlyItsOwnerMayOpenNeedsTheAdministrator) {
  // A port owned by its owner's group with mode 600 (root's, where the test runs as root).
  const std::string owners = Port("owners", 0600);
  EXPECT_EQ(PortRefusalReason(kAccessDenied, CConversions::Utf8ToWideLenient(owners)),
            kDenied + L"Joining a group does not help: its group (" + GroupOf(owners) +
                L", mode 600) may not read and write it" + kAdministrator);
}

// A real pseudo-terminal: its group (tty) may write to it but not read it.
TEST_F(PortRefusalTest, APseudoTerminalsGroupMayNotReadIt) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) GTEST_SKIP() << "no pseudo-terminal can be made here: " << std::strerror(errno);
  // The terminal's file is there while the master is open.
  struct SClose {
    int fd;
    ~SClose() { ::close(fd); }
  } closeMaster{master};
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string pty = ::ptsname(master);
  struct stat st {};
  ASSERT_EQ(::stat(pty.c_str(), &st), 0);
  if ((st.st_mode & S_IRGRP) != 0)
    GTEST_SKIP() << "this system's pseudo-terminals may be read by their group (mode " << std::oct
                 << (st.st_mode & 0777) << ")";
  wchar_t mode[8];
  std::swprintf(mode, 8, L"%03o", static_cast<unsigned>(st.st_mode & 0777));
  EXPECT_EQ(PortRefusalReason(kAccessDenied, CConversions::Utf8ToWideLenient(pty)),
            kDenied + L"Joining a group does not help: its group (" + GroupOf(pty) + L", mode " + mode +
                L") may not read and write it" + kAdministrator);
}

// A port whose group may read and write it: that group, by its name. The serial ports' group where
// the file can be given it (root, or a member of it), else another group of the user's own that is
// not root's.
TEST_F(PortRefusalTest, APortWhoseGroupMayReadAndWriteItNamesThatGroup) {
  const std::string shared = Port("shared", 0660);
  std::vector<gid_t> candidates;
  for (const char* name : {"dialout", "uucp"})
    if (const struct group* entry = ::getgrnam(name)) candidates.push_back(entry->gr_gid);
  candidates.push_back(::getegid());
  const int count = ::getgroups(0, nullptr);
  if (count > 0) {
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    if (::getgroups(count, groups.data()) == count) candidates.insert(candidates.end(), groups.begin(), groups.end());
  }
  const struct group* given = nullptr;
  for (gid_t gid : candidates) {
    const struct group* entry = gid != 0 ? ::getgrgid(gid) : nullptr;
    if (entry && ::chown(shared.c_str(), static_cast<uid_t>(-1), gid) == 0) {
      given = entry;
      break;
    }
  }
  if (!given)
    GTEST_SKIP() << "the file cannot be given a named group other than root's (dialout, uucp and the user's "
                    "own groups were tried; in a user namespace only the mapped group is there)";
  EXPECT_EQ(PortRefusalReason(kAccessDenied, CConversions::Utf8ToWideLenient(shared)),
            kDenied + L"It must be in the port's group (" + CConversions::Utf8ToWideLenient(given->gr_name) +
                L"), then log in again.");
}

// The same mode with root's group: the system's own group is not one to join.
TEST_F(PortRefusalTest, APortOfRootsGroupNeedsTheAdministrator) {
  const std::string shared = Port("shared", 0660);
  if (::chown(shared.c_str(), static_cast<uid_t>(-1), 0) != 0)
    GTEST_SKIP() << "the file cannot be given root's group (needs root): " << std::strerror(errno);
  EXPECT_EQ(PortRefusalReason(kAccessDenied, CConversions::Utf8ToWideLenient(shared)),
            kDenied + L"Joining a group does not help: its group (" + GroupOf(shared) +
                L", mode 660) is the system's own" + kAdministrator);
}

// A port whose file cannot be read (gone, or no path known): the group as on most systems.
TEST_F(PortRefusalTest, APortWhoseFileCannotBeReadNamesTheUsualGroup) {
  for (const std::wstring& path : {CConversions::Utf8ToWideLenient(folder + "/gone"), std::wstring()})
    EXPECT_EQ(PortRefusalReason(kAccessDenied, path),
              kDenied + L"It must be in the port's group (dialout on most systems), then log in again.");
}

}  // namespace
