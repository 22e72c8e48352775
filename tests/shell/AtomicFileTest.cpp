// The save of every file against real links and real modes: through a symbolic link (relative,
// absolute, a chain, one that ends at no file, a loop) the link stays and the file it ends at is
// replaced; a read-only file is refused for the superuser and for another user as the kernel would
// judge it; a file with other hard links and another user's file keep their inode or their owner,
// group, mode and access list. Each save is read back through the name saved and the file itself.
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/registry/AtomicFile.h"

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

// Runs `save` in a child that has become user nobody (group nogroup, no other groups); its
// result.
int SaveAsNobody(const std::function<int()>& save) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeFds[0]);
    int result = -2;
    if (::setgroups(0, nullptr) == 0 && ::setresgid(kNoGroup, kNoGroup, kNoGroup) == 0 &&
        ::setresuid(kNobody, kNobody, kNobody) == 0)
      result = save();
    (void)!::write(pipeFds[1], &result, sizeof result);
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  int result = -3;
  if (::read(pipeFds[0], &result, sizeof result) != sizeof result) result = -3;
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return result;
}

class AtomicFile : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kv_atomic_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder = pattern;
    ::chmod(folder.c_str(), 0755);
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
  const mode_t umask = ::umask(022);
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
  ::umask(umask);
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
  if (::geteuid() != 0) GTEST_SKIP() << "the cases make files of other users";
  ::chmod(folder.c_str(), 0777);
  for (const SCase& c : cases) {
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

// The access list of a user (uid 12345) may read and write, in the kernel's form.
std::string AccessList() {
  auto entry = [](std::uint16_t tag, std::uint16_t perm, std::uint32_t id) {
    std::string e(8, '\0');
    e[0] = static_cast<char>(tag), e[1] = static_cast<char>(tag >> 8);
    e[2] = static_cast<char>(perm), e[3] = static_cast<char>(perm >> 8);
    for (int i = 0; i < 4; ++i) e[4 + i] = static_cast<char>(id >> (8 * i));
    return e;
  };
  std::string list = {2, 0, 0, 0};
  list += entry(0x01, 6, 0xFFFFFFFF);  // owner
  list += entry(0x02, 6, 12345);       // the user
  list += entry(0x04, 4, 0xFFFFFFFF);  // group
  list += entry(0x10, 6, 0xFFFFFFFF);  // mask
  list += entry(0x20, 0, 0xFFFFFFFF);  // others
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
  if (::geteuid() != 0) GTEST_SKIP() << "the cases make files of other users";
  ::chmod(folder.c_str(), 0777);
  const std::string theirs = folder + "/theirs.kvs";
  WriteFile(theirs, "their set-up");
  ASSERT_EQ(::chown(theirs.c_str(), kNobody, kNoGroup), 0);
  ASSERT_EQ(::chmod(theirs.c_str(), 0640), 0);
  const bool lists =
      ::setxattr(theirs.c_str(), "system.posix_acl_access", AccessList().data(), AccessList().size(), 0) == 0;
  const mode_t mode = Stat(theirs).st_mode & 07777;
  ASSERT_EQ(Save(theirs, "the superuser's"), 0);
  EXPECT_EQ(ReadFile(theirs), "the superuser's");
  EXPECT_EQ(Stat(theirs).st_uid, kNobody);
  EXPECT_EQ(Stat(theirs).st_gid, kNoGroup);
  EXPECT_EQ(Stat(theirs).st_mode & 07777, mode);
  if (lists) EXPECT_EQ(AccessListOf(theirs), AccessList());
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
}

}  // namespace
