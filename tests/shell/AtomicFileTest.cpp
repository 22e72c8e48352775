// The save of every file against real links and real modes: through a symbolic link (relative,
// absolute, a chain, one that ends at no file, a loop) the link stays and the file it ends at is
// replaced; a read-only file is refused for the superuser and for another user as the kernel would
// judge it; a file with other hard links and another user's file keep their inode or their owner,
// group, mode and access list. Each save is read back through the name saved and the file itself.
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/registry/AtomicFile.h"
#include "tests/support/ChildRun.h"
#include "tests/support/Umask.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

struct stat Stat(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st;
}

int Save(const std::string& path, const std::string& text) {
  return KvWriteFileAtomic(path, text.data(), text.size());
}

// A team: a user whose folder and file it is, the team's group, and a second user in that group
// (whose own group is another).
constexpr uid_t kOwner = 12345;
constexpr gid_t kTeam = 12346;
constexpr uid_t kMember = 12347;
constexpr gid_t kMemberGroup = 12347;

// Runs `save` in a child that has become user `uid` (group `gid`, and `groups` besides); its
// result (-2 when the child could not become that user, -3 when the child failed: the test fails
// then too).
int SaveAs(uid_t uid, gid_t gid, const std::vector<gid_t>& groups, const std::function<int()>& save) {
  const std::string said = kvtest::RunInChild([&] {
    if (::setgroups(groups.size(), groups.data()) != 0 || ::setresgid(gid, gid, gid) != 0 ||
        ::setresuid(uid, uid, uid) != 0)
      return std::to_string(-2);
    return std::to_string(save());
  });
  return said.rfind(kvtest::kChildFailed, 0) == 0 ? -3 : std::stoi(said);
}

// Runs `save` in a child that has become user nobody (group nogroup, no other groups); its
// result.
int SaveAsNobody(const std::function<int()>& save) {
  return SaveAs(kNobody, kNoGroup, {}, save);
}

// Whether this process may make files of other users and become them: the superuser, and not one
// of a user namespace that maps its one id alone (scripts/test as a normal user), where chown to
// another id fails with EINVAL.
bool MayActAsOtherUsers(const std::string& folder) {
  const std::string probe = folder + "/.probe";
  std::ofstream(probe) << "";
  const bool may = ::chown(probe.c_str(), kNobody, kNoGroup) == 0 &&
                   ::chown(probe.c_str(), kOwner, kTeam) == 0 &&
                   SaveAs(kMember, kMemberGroup, {kTeam}, [] { return 0; }) == 0;
  ::unlink(probe.c_str());
  return may;
}
constexpr const char* kNoOtherUsers =
    "making files of other users and becoming them needs the superuser with every id (not a user "
    "namespace that maps one id)";

class AtomicFile : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kv_atomic_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder = pattern;
    ::chmod(folder.c_str(), 0755);
    otherUsers = MayActAsOtherUsers(folder);
  }
  void TearDown() override {
    KvSetAtomicWriteFault(nullptr);
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
  std::vector<std::string> Entries(const std::string& sub) {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(folder + "/" + sub)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string folder;
  bool otherUsers = false;
};

// Through a link the link stays as it was and the file it ends at gets the new contents, its mode
// kept and its temporary file made beside it (none is left anywhere). A link that ends at no file
// yet creates that file, as the user who made the link means it to be written there.
TEST_F(AtomicFile, ASaveThroughALinkReplacesTheFileItEndsAt) {
  struct SCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // in order: name in home/, its text
    bool targetExists = true;
  };
  const std::string real = "tgt/real.kvs";
  const std::vector<SCase> cases = {
      {"relative", {{"link.kvs", "../tgt/real.kvs"}}},
      {"absolute", {{"link.kvs", "@/tgt/real.kvs"}}},
      {"chain", {{"link.kvs", "mid.kvs"}, {"mid.kvs", "@/tgt/last.kvs"}, {"../tgt/last.kvs", "real.kvs"}}},
      {"ends at no file", {{"link.kvs", "../tgt/real.kvs"}}, false},
  };
  const kvtest::CUmask umask(022);
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder + "/home");
    fs::remove_all(folder + "/tgt");
    fs::create_directories(folder + "/home");
    fs::create_directories(folder + "/tgt");
    if (c.targetExists) {
      WriteFile(folder + "/" + real, "old contents");
      ::chmod((folder + "/" + real).c_str(), 0640);
    }
    for (const auto& [name, text] : c.links) {
      const std::string to = text[0] == '@' ? folder + text.substr(1) : text;
      fs::create_symlink(to, folder + "/home/" + name);
    }
    const std::string link = folder + "/home/link.kvs";
    const std::string before = fs::read_symlink(link).string();
    std::string target;
    ASSERT_EQ(KvSaveTarget(link, &target), 0);
    EXPECT_EQ(fs::canonical(fs::path(target).parent_path()) / fs::path(target).filename(),
              fs::path(folder) / real);

    ASSERT_EQ(Save(link, "new contents"), 0);
    EXPECT_TRUE(fs::is_symlink(link)) << "the link became a plain file";
    EXPECT_EQ(fs::read_symlink(link).string(), before);
    EXPECT_EQ(ReadFile(link), "new contents");
    EXPECT_EQ(ReadFile(folder + "/" + real), "new contents");
    EXPECT_EQ(Stat(folder + "/" + real).st_mode & 07777, c.targetExists ? 0640u : 0644u);
    std::vector<std::string> home;
    for (const auto& l : c.links)
      if (l.first.find('/') == std::string::npos) home.push_back(l.first);
    std::sort(home.begin(), home.end());
    EXPECT_EQ(Entries("home"), home) << "something was left beside the link";
    std::vector<std::string> tgt = {"real.kvs"};
    if (c.links.size() == 3) tgt = {"last.kvs", "real.kvs"};
    EXPECT_EQ(Entries("tgt"), tgt) << "something was left beside the target";
    // Saved again, as the program does at its next save.
    ASSERT_EQ(Save(link, "newer"), 0);
    EXPECT_EQ(ReadFile(folder + "/" + real), "newer");
    EXPECT_TRUE(fs::is_symlink(link));
  }
}

TEST_F(AtomicFile, ALinkThatLoopsIsRefusedAndNothingIsWritten) {
  fs::create_symlink("b.kvs", folder + "/a.kvs");
  fs::create_symlink("a.kvs", folder + "/b.kvs");
  EXPECT_EQ(Save(folder + "/a.kvs", "x"), ELOOP);
  EXPECT_EQ(Entries(""), (std::vector<std::string>{"a.kvs", "b.kvs"}));
  EXPECT_TRUE(fs::is_symlink(folder + "/a.kvs"));
}

// The read-only mark is the mode: the superuser's save (the tests' user here) is refused only for a
// file with no write bit at all; another user's as the kernel judges by owner, group and others.
// A refused file keeps its inode and contents, also through a link, and nothing is left beside it.
TEST_F(AtomicFile, AReadOnlyFileIsNotReplaced) {
  struct SCase {
    const char* name;
    mode_t mode;
    bool asNobody;
    uid_t owner;
    gid_t group;
    bool readOnly;
  };
  const std::vector<SCase> cases = {
      {"root, 444", 0444, false, 0, 0, true},
      {"root, 400", 0400, false, 0, 0, true},
      {"root, 000", 0000, false, 0, 0, true},
      {"root, 644", 0644, false, 0, 0, false},
      {"root, another's 020", 0020, false, kNobody, kNoGroup, false},
      {"root, 002", 0002, false, 0, 0, false},
      {"owner, 444", 0444, true, kNobody, kNoGroup, true},
      {"owner, 464: the owner's bit counts", 0464, true, kNobody, kNoGroup, true},
      {"owner, 644", 0644, true, kNobody, kNoGroup, false},
      {"group, 464", 0464, true, 0, kNoGroup, false},
      {"group, 646: the group's bit counts", 0646, true, 0, kNoGroup, true},
      {"others, 646", 0646, true, 0, 0, false},
      {"others, 664", 0664, true, 0, 0, true},
  };
  if (::geteuid() != 0) GTEST_SKIP() << "the cases are the superuser's or make files of other users";
  ::chmod(folder.c_str(), 0777);
  int skipped = 0;
  for (const SCase& c : cases) {
    if (!otherUsers && (c.asNobody || c.owner != 0)) {
      ++skipped;
      continue;
    }
    for (bool throughLink : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (throughLink ? ", through a link" : ""));
      fs::remove_all(folder + "/shared");
      fs::create_directories(folder + "/shared");
      ::chmod((folder + "/shared").c_str(), 0777);
      const std::string file = folder + "/shared/studio.kvs";
      WriteFile(file, "reference set-up");
      ASSERT_EQ(::chown(file.c_str(), c.owner, c.group), 0);
      ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
      std::string name = file;
      if (throughLink) {
        name = folder + "/shared/link.kvs";
        fs::create_symlink("studio.kvs", name);
      }
      const ino_t inode = Stat(file).st_ino;
      auto save = [&] { return Save(name, "changed"); };
      const int result = c.asNobody ? SaveAsNobody(save) : save();
      if (c.readOnly) {
        EXPECT_EQ(result, KV_EREADONLY);
        EXPECT_EQ(ReadFile(file), "reference set-up");
        EXPECT_EQ(Stat(file).st_ino, inode) << "the file was replaced";
        EXPECT_EQ(Stat(file).st_mode & 07777, c.mode);
      } else {
        EXPECT_EQ(result, 0);
        EXPECT_EQ(ReadFile(file), "changed");
        EXPECT_EQ(Stat(file).st_uid, c.owner);
        EXPECT_EQ(Stat(file).st_gid, c.group);
      }
      if (throughLink) EXPECT_TRUE(fs::is_symlink(name));
      std::vector<std::string> left = {"studio.kvs"};
      if (throughLink) left = {"link.kvs", "studio.kvs"};
      EXPECT_EQ(Entries("shared"), left);
      if (!c.asNobody) EXPECT_EQ(KvFileIsReadOnly(name), c.readOnly);
    }
  }
  if (skipped) GTEST_SKIP() << skipped << " of the cases were not run: " << kNoOtherUsers;
}

// A file with other hard links is written over in place: every name sees the new contents, the
// links stay. The space is taken before the old contents are touched: a failure there, or before
// the first byte is written, leaves the file as it was.
TEST_F(AtomicFile, AFileWithOtherHardLinksIsWrittenInPlace) {
  const std::string a = folder + "/a.kvs", b = folder + "/b.kvs";
  WriteFile(a, "the old contents, longer than the new");
  ASSERT_EQ(::link(a.c_str(), b.c_str()), 0);
  ::chmod(a.c_str(), 0640);
  const ino_t inode = Stat(a).st_ino;
  for (const std::string& text : {std::string("short"), std::string(200000, 'x'), std::string()}) {
    SCOPED_TRACE(text.size());
    ASSERT_EQ(Save(a, text), 0);
    EXPECT_EQ(ReadFile(a), text);
    EXPECT_EQ(ReadFile(b), text);
    EXPECT_EQ(Stat(b).st_ino, inode);
    EXPECT_EQ(Stat(b).st_nlink, 2u);
    EXPECT_EQ(Stat(b).st_mode & 07777, 0640u);
  }
  ASSERT_EQ(Save(a, "kept"), 0);
  for (EAtomicWriteStep step : {EAtomicWriteStep::Create, EAtomicWriteStep::Write}) {
    KvSetAtomicWriteFault([step](EAtomicWriteStep s) { return s == step ? ENOSPC : 0; });
    EXPECT_EQ(Save(b, "lost, and longer than what is kept"), ENOSPC);
    EXPECT_EQ(ReadFile(a), "kept");
  }
  KvSetAtomicWriteFault(nullptr);
  // Through a symbolic link to one of the names.
  fs::create_symlink("b.kvs", folder + "/link.kvs");
  ASSERT_EQ(Save(folder + "/link.kvs", "through the link"), 0);
  EXPECT_EQ(ReadFile(a), "through the link");
  EXPECT_TRUE(fs::is_symlink(folder + "/link.kvs"));
  EXPECT_EQ(Entries(""), (std::vector<std::string>{"a.kvs", "b.kvs", "link.kvs"}));
  // A read-only mark holds for hard-linked files too.
  ::chmod(a.c_str(), 0444);
  EXPECT_EQ(Save(b, "refused"), KV_EREADONLY);
  EXPECT_EQ(ReadFile(a), "through the link");
}

// A signal that interrupts the reservation of an in-place write (the fault answers EINTR as an
// interrupted fallocate does, once) does not fail the save: the reservation is asked again and the
// contents are written.
TEST_F(AtomicFile, AnInterruptedReservationIsAskedAgain) {
  const std::string a = folder + "/a.kvs", b = folder + "/b.kvs";
  WriteFile(a, "old contents");
  ASSERT_EQ(::link(a.c_str(), b.c_str()), 0);
  int reservations = 0;
  KvSetAtomicWriteFault([&](EAtomicWriteStep step) {
    if (step != EAtomicWriteStep::Reserve) return 0;
    return ++reservations == 1 ? EINTR : 0;
  });
  EXPECT_EQ(Save(a, "new contents"), 0);
  EXPECT_EQ(reservations, 2);
  EXPECT_EQ(ReadFile(b), "new contents");
  EXPECT_EQ(Stat(b).st_nlink, 2u);
}

// The access list in which a user (uid 12345, or `user`) may read and write (or `userPerm`), in the
// kernel's form: the owner may read and write, the group read (or `groupPerm`), others nothing (or
// `othersPerm`); the mask lets through read and write.
std::string AccessList(std::uint32_t user = 12345, std::uint16_t userPerm = 6, std::uint16_t othersPerm = 0,
                       std::uint16_t groupPerm = 4) {
  auto entry = [](std::uint16_t tag, std::uint16_t perm, std::uint32_t id) {
    std::string e(8, '\0');
    e[0] = static_cast<char>(tag), e[1] = static_cast<char>(tag >> 8);
    e[2] = static_cast<char>(perm), e[3] = static_cast<char>(perm >> 8);
    for (int i = 0; i < 4; ++i) e[4 + i] = static_cast<char>(id >> (8 * i));
    return e;
  };
  std::string list = {2, 0, 0, 0};
  list += entry(0x01, 6, 0xFFFFFFFF);  // owner
  list += entry(0x02, userPerm, user);  // the user
  list += entry(0x04, groupPerm, 0xFFFFFFFF);  // group
  list += entry(0x10, 6, 0xFFFFFFFF);  // mask
  list += entry(0x20, othersPerm, 0xFFFFFFFF);  // others
  return list;
}

std::string AccessListOf(const std::string& path) {
  char buffer[256];
  const ssize_t n = ::getxattr(path.c_str(), "system.posix_acl_access", buffer, sizeof buffer);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

// Another user's file keeps its owner, group, mode and access list: the superuser's new file is
// given them; a user who cannot give them (nobody, in a shared folder, sticky or not) writes over
// the file in place, which a rename in a sticky folder could not even do.
TEST_F(AtomicFile, AnotherUsersFileKeepsItsOwnerGroupAndAccessList) {
  if (!otherUsers) GTEST_SKIP() << kNoOtherUsers;
  ::chmod(folder.c_str(), 0777);
  const std::string theirs = folder + "/theirs.kvs";
  WriteFile(theirs, "their set-up");
  ASSERT_EQ(::chown(theirs.c_str(), kNobody, kNoGroup), 0);
  ASSERT_EQ(::chmod(theirs.c_str(), 0640), 0);
  const int listError =
      ::setxattr(theirs.c_str(), "system.posix_acl_access", AccessList().data(), AccessList().size(), 0) == 0
          ? 0
          : errno;
  // Only a file system that keeps no access lists may refuse one.
  if (listError != EOPNOTSUPP) ASSERT_EQ(listError, 0) << std::strerror(listError);
  const mode_t mode = Stat(theirs).st_mode & 07777;
  ASSERT_EQ(Save(theirs, "the superuser's"), 0);
  EXPECT_EQ(ReadFile(theirs), "the superuser's");
  EXPECT_EQ(Stat(theirs).st_uid, kNobody);
  EXPECT_EQ(Stat(theirs).st_gid, kNoGroup);
  EXPECT_EQ(Stat(theirs).st_mode & 07777, mode);
  if (!listError) EXPECT_EQ(AccessListOf(theirs), AccessList());
  EXPECT_EQ(Entries(""), std::vector<std::string>{"theirs.kvs"});

  for (mode_t folderMode : {0777, 01777}) {
    SCOPED_TRACE(folderMode);
    ::chmod(folder.c_str(), folderMode);
    const std::string roots = folder + "/roots.kvs";
    WriteFile(roots, "root's set-up");
    ASSERT_EQ(::chmod(roots.c_str(), 0666), 0);
    const ino_t inode = Stat(roots).st_ino;
    EXPECT_EQ(SaveAsNobody([&] { return Save(roots, "nobody's"); }), 0);
    EXPECT_EQ(ReadFile(roots), "nobody's");
    EXPECT_EQ(Stat(roots).st_uid, 0u);
    EXPECT_EQ(Stat(roots).st_gid, 0u);
    EXPECT_EQ(Stat(roots).st_ino, inode);
    EXPECT_EQ(Stat(roots).st_mode & 07777, 0666u);
    EXPECT_EQ(Entries(""), (std::vector<std::string>{"roots.kvs", "theirs.kvs"}));
    fs::remove(roots);
  }
  if (listError)
    GTEST_SKIP() << "the file system of " << folder
                 << " keeps no access lists: the list's part was not checked";
}

// The team's set-up: a file the user may write, in a folder the user may not (another user's,
// 755, or one made read-only) is written over in place, also through a link in the user's own
// folder: its inode, owner, group, mode and access list stay, and nothing is left beside it. What
// the user may write is the kernel's judgement: the group's or the others' bit, or an access list
// that names the user, also where it withholds what the others' bit would give. A file the user
// may not write is refused as read-only, and a new file cannot be made in such a folder.
TEST_F(AtomicFile, AFileTheUserMayWriteInAFolderItMayNotIsWrittenInPlace) {
  constexpr int kNoList = -1;
  struct SCase {
    const char* name;
    mode_t folderMode;
    mode_t mode;
    gid_t group;
    int listPerm;  // the member's entry in the file's access list, or kNoList
    int result;
    bool exists = true;
  };
  const std::vector<SCase> cases = {
      {"the group's bit, folder 755", 0755, 0664, kTeam, kNoList, 0},
      {"the group's bit, folder 555", 0555, 0664, kTeam, kNoList, 0},
      {"the others' bit, folder 755", 0755, 0646, kOwner, kNoList, 0},
      {"no bit for the member, folder 755", 0755, 0644, kTeam, kNoList, KV_EREADONLY},
      {"the access list names the member, folder 755", 0755, 0640, kOwner, 6, 0},
      {"the access list names the member, folder 777", 0777, 0640, kOwner, 6, 0},
      {"the access list names the member, sticky folder", 01777, 0640, kOwner, 6, 0},
      {"the access list gives the member less than others, folder 777", 0777, 0646, kOwner, 4, KV_EREADONLY},
      {"no file yet, folder 755", 0755, 0664, kTeam, kNoList, EACCES, false},
  };
  if (!otherUsers) GTEST_SKIP() << kNoOtherUsers;
  const std::string team = folder + "/team", home = folder + "/home";
  const std::string file = team + "/studio.kvs";
  const std::string original = "the team's set-up, longer than what the member saves";
  int noLists = 0;
  for (const SCase& c : cases) {
    for (bool throughLink : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (throughLink ? ", through a link" : ""));
      fs::remove_all(team);
      fs::remove_all(home);
      fs::create_directories(team);
      fs::create_directories(home);
      ASSERT_EQ(::chown(home.c_str(), kMember, kMemberGroup), 0);
      if (c.exists) {
        WriteFile(file, original);
        ASSERT_EQ(::chown(file.c_str(), kOwner, c.group), 0);
        ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
      }
      if (c.listPerm != kNoList) {
        const std::string list = AccessList(kMember, static_cast<std::uint16_t>(c.listPerm), c.mode & 06);
        if (::setxattr(file.c_str(), "system.posix_acl_access", list.data(), list.size(), 0) != 0) {
          ASSERT_EQ(errno, EOPNOTSUPP) << std::strerror(errno);
          ++noLists;
          continue;
        }
      }
      ASSERT_EQ(::chown(team.c_str(), kOwner, kTeam), 0);
      ASSERT_EQ(::chmod(team.c_str(), c.folderMode), 0);
      std::string name = file;
      if (throughLink) {
        name = home + "/studio.kvs";
        fs::create_symlink(file, name);
      }
      const struct stat before = Stat(file);
      const std::string listBefore = AccessListOf(file);
      const int result = SaveAs(kMember, kMemberGroup, {kTeam}, [&] { return Save(name, "the member's"); });
      EXPECT_EQ(result, c.result);
      EXPECT_EQ(SaveAs(kMember, kMemberGroup, {kTeam}, [&] { return KvFileIsReadOnly(name) ? 1 : 0; }),
                c.result == KV_EREADONLY ? 1 : 0);
      ::chmod(team.c_str(), 0755);
      if (!c.exists) {
        EXPECT_TRUE(Entries("team").empty()) << "a file was made";
      } else {
        // Read back, through the name saved and the file itself.
        EXPECT_EQ(ReadFile(name), c.result == 0 ? "the member's" : original);
        EXPECT_EQ(ReadFile(file), c.result == 0 ? "the member's" : original);
        const struct stat after = Stat(file);
        EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
        EXPECT_EQ(after.st_uid, kOwner);
        EXPECT_EQ(after.st_gid, c.group);
        EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
        EXPECT_EQ(AccessListOf(file), listBefore);
        EXPECT_EQ(Entries("team"), std::vector<std::string>{"studio.kvs"})
            << "something was left beside the file";
      }
      if (throughLink) EXPECT_TRUE(fs::is_symlink(name));
    }
  }
  if (noLists)
    GTEST_SKIP() << noLists << " cases were not run: the file system of " << folder
                 << " keeps no access lists";
}

// The temporary file of a file that exists is its owner's alone from its creation, under any
// umask, until it is given the old file's mode: others cannot open it and read the new contents
// later. So is a new private file's; a new document's has the mode the new file gets. The saved
// file has the old file's mode (a new one the umask's), and a failure in between leaves nothing.
TEST_F(AtomicFile, ATemporaryFileIsItsOwnersAloneUntilItHasTheFilesMode) {
  constexpr mode_t kNone = 07777;
  struct SCase {
    const char* name;
    mode_t oldMode;  // kNone: no file yet
    EFileAccess access;
    mode_t atCreation;
    mode_t saved;
  };
  const std::vector<SCase> cases = {
      {"a private document of 600", 0600, EFileAccess::Document, 0600, 0600},
      {"a shared document of 644", 0644, EFileAccess::Document, 0600, 0644},
      {"a group's settings file of 660", 0660, EFileAccess::Private, 0600, 0660},
      {"a new document", kNone, EFileAccess::Document, 0666, 0666},
      {"a new private file", kNone, EFileAccess::Private, 0600, 0600},
  };
  const kvtest::CUmask umask(0);
  const std::string file = folder + "/studio.kvs";
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(file);
    if (c.oldMode != kNone) {
      WriteFile(file, "old contents");
      ASSERT_EQ(::chmod(file.c_str(), c.oldMode), 0);
    }
    std::vector<mode_t> seen;
    KvSetAtomicWriteFault([&](EAtomicWriteStep step) {
      if (step == EAtomicWriteStep::Attributes)
        for (auto& e : fs::directory_iterator(folder))
          if (e.path().filename().string().rfind("studio.kvs.", 0) == 0)
            seen.push_back(Stat(e.path().string()).st_mode & 07777);
      return 0;
    });
    const std::string text = "new contents";
    ASSERT_EQ(KvWriteFileAtomic(file, text.data(), text.size(), c.access), 0);
    EXPECT_EQ(seen, std::vector<mode_t>{c.atCreation});
    EXPECT_EQ(ReadFile(file), text);
    EXPECT_EQ(Stat(file).st_mode & 07777, c.saved);
    EXPECT_EQ(Entries(""), std::vector<std::string>{"studio.kvs"});
    // A failure once the temporary file is made leaves the saved file and nothing beside it.
    KvSetAtomicWriteFault(
        [](EAtomicWriteStep step) { return step == EAtomicWriteStep::Attributes ? EIO : 0; });
    EXPECT_EQ(KvWriteFileAtomic(file, "lost", 4, c.access), EIO);
    EXPECT_EQ(ReadFile(file), text);
    EXPECT_EQ(Entries(""), std::vector<std::string>{"studio.kvs"});
    KvSetAtomicWriteFault(nullptr);
  }
}

// What the owning group and others may do with a file as the kernel judges it: without an access
// list, the mode's bits; with one, the group's entry within the list's mask, and the others' entry.
struct SRights {
  unsigned group;
  unsigned others;
};
SRights RightsOf(mode_t mode, const std::string& list) {
  if (list.empty()) return {(mode >> 3) & 7u, mode & 7u};
  unsigned group = 0, mask = 7, others = 0;
  for (std::size_t at = 4; at + 8 <= list.size(); at += 8) {
    const unsigned tag = static_cast<unsigned char>(list[at]) | static_cast<unsigned char>(list[at + 1]) << 8;
    const unsigned perm = static_cast<unsigned char>(list[at + 2]);
    if (tag == 0x04) group = perm;
    if (tag == 0x10) mask = perm;
    if (tag == 0x20) others = perm;
  }
  return {group & mask, others};
}

// A file whose access list lets a user read and write but gives its owning group nothing shows
// the list's mask as its group bits (660). Its temporary file is given the list before that mode:
// the other way round, the owning group could open it with the mask's rights in between and read
// the new contents through that descriptor later. At no step does the group or anyone else but the
// owner and that user have a right, and before the first byte is written the temporary file has
// the old file's mode and list as they were (setting the mode after the list rewrites its mask).
TEST_F(AtomicFile, ATemporaryFileGetsTheAccessListBeforeTheMode) {
  struct SCase {
    const char* name;
    bool anotherUsers;
  };
  const std::vector<SCase> cases = {{"the writer's own file", false}, {"another user's file", true}};
  const std::string file = folder + "/studio.kvs";
  int skipped = 0;
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.anotherUsers && !otherUsers) {
      ++skipped;
      continue;
    }
    fs::remove(file);
    WriteFile(file, "old contents");
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    if (c.anotherUsers) ASSERT_EQ(::chown(file.c_str(), kOwner, kTeam), 0);
    // Where the process maps no other user (scripts/test of a normal user), the list names the
    // writer itself: a named entry may repeat the owner's.
    const std::string list = AccessList(otherUsers ? kMember : ::geteuid(), 6, 0, 0);
    if (::setxattr(file.c_str(), "system.posix_acl_access", list.data(), list.size(), 0) != 0) {
      if (errno == EOPNOTSUPP)
        GTEST_SKIP() << "the file system of " << folder << " keeps no access lists: " << std::strerror(errno);
      FAIL() << "the access list could not be set: " << std::strerror(errno);
    }
    const struct stat before = Stat(file);
    ASSERT_EQ(before.st_mode & 07777, 0660u) << "the kernel shows the list's mask as the group's bits";
    ASSERT_EQ(AccessListOf(file), list);

    struct SMoment {
      EAtomicWriteStep step;
      mode_t mode;
      std::string list;
    };
    std::vector<SMoment> seen;
    KvSetAtomicWriteFault([&](EAtomicWriteStep step) {
      if (step == EAtomicWriteStep::Attributes || step == EAtomicWriteStep::AccessList ||
          step == EAtomicWriteStep::Write)
        for (auto& e : fs::directory_iterator(folder))
          if (e.path().filename().string().rfind("studio.kvs.", 0) == 0)
            seen.push_back({step, Stat(e.path().string()).st_mode & 07777, AccessListOf(e.path().string())});
      return 0;
    });
    ASSERT_EQ(Save(file, "new contents"), 0);
    KvSetAtomicWriteFault(nullptr);

    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].step, EAtomicWriteStep::Attributes);
    EXPECT_EQ(seen[1].step, EAtomicWriteStep::AccessList);
    EXPECT_EQ(seen[2].step, EAtomicWriteStep::Write);
    for (const SMoment& m : seen) {
      std::ostringstream moment;
      moment << (m.step == EAtomicWriteStep::Attributes   ? "made"
                 : m.step == EAtomicWriteStep::AccessList ? "before its access list"
                                                          : "before the first byte")
             << ": mode " << std::oct << m.mode
             << (m.list.empty() ? ", no access list" : ", with an access list");
      SCOPED_TRACE(moment.str());
      const SRights rights = RightsOf(m.mode, m.list);
      EXPECT_EQ(rights.group, 0u) << "the owning group may open the temporary file";
      EXPECT_EQ(rights.others, 0u) << "others may open the temporary file";
    }
    EXPECT_EQ(seen[2].mode, 0660u);
    EXPECT_EQ(seen[2].list, list);

    EXPECT_EQ(ReadFile(file), "new contents");
    const struct stat after = Stat(file);
    EXPECT_NE(after.st_ino, before.st_ino) << "the file was written in place, not replaced";
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_mode & 07777, 0660u);
    EXPECT_EQ(AccessListOf(file), list);
    EXPECT_EQ(Entries(""), std::vector<std::string>{"studio.kvs"});
  }
  if (skipped) GTEST_SKIP() << skipped << " of the cases were not run: " << kNoOtherUsers;
}

// Runs `check` in a child with a mount namespace of its own; what it reports ("" when all is
// well; "skip: why" when it lacked a power). A child that fails to report fails the test.
std::string InChildWithOwnMounts(const std::function<std::string()>& check) {
  return kvtest::RunInChild([&]() -> std::string {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      return std::string("skip: a mount namespace of its own needs the power to mount (") +
             std::strerror(errno) + ")";
    return check();
  });
}

// An in-place write (here: of a file with another hard link) takes its space before the first byte
// is written over. In a small file system (tmpfs of 256 KiB), contents that do not fit leave the
// file as it was, whether the file system takes the reservation (and refuses it) or takes none
// (the fault at the reservation stands for one without fallocate): then its free space is looked
// at. Contents that fit are written either way.
TEST_F(AtomicFile, AnInPlaceWriteThatCannotFitLeavesTheFileAsItWas) {
  const std::string small = folder + "/small";
  fs::create_directories(small);
  const std::string report = InChildWithOwnMounts([&]() -> std::string {
    if (::mount("kv-small", small.c_str(), "tmpfs", 0, "size=256k,mode=0755") != 0)
      return std::string("skip: tmpfs could not be mounted (") + std::strerror(errno) + ")";
    struct SCase {
      const char* name;
      std::size_t size;
      bool reserves;
      int result;
    };
    const std::vector<SCase> cases = {
        {"too large, reserved", 1 << 20, true, ENOSPC},
        {"too large, no reservation", 1 << 20, false, ENOSPC},
        {"fits, reserved", 64 << 10, true, 0},
        {"fits, no reservation", 100 << 10, false, 0},
    };
    const std::string a = small + "/a.kvs", b = small + "/b.kvs";
    std::string problems, old = "the old contents";
    WriteFile(a, old);
    if (::link(a.c_str(), b.c_str()) != 0) return "no hard link";
    for (const SCase& c : cases) {
      KvSetAtomicWriteFault([&c](EAtomicWriteStep step) {
        return step == EAtomicWriteStep::Reserve && !c.reserves ? EOPNOTSUPP : 0;
      });
      const std::string text(c.size, c.reserves ? 'r' : 'n');
      const int result = Save(b, text);
      KvSetAtomicWriteFault(nullptr);
      const std::string expected = c.result == 0 ? text : old;
      if (result != c.result) problems += std::string(c.name) + ": result " + std::to_string(result) + "; ";
      if (ReadFile(a) != expected || ReadFile(b) != expected)
        problems +=
            std::string(c.name) + ": the file holds " + std::to_string(ReadFile(a).size()) + " bytes; ";
      if (Stat(a).st_nlink != 2) problems += std::string(c.name) + ": the link was broken; ";
      old = expected;
    }
    ::umount(small.c_str());
    return problems;
  });
  if (report.rfind("skip: ", 0) == 0) GTEST_SKIP() << report.substr(6);
  EXPECT_EQ(report, "");
}

}  // namespace
