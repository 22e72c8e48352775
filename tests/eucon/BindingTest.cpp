// Binding of the EuCon client library: trusted place only, lazy loading, 46 and 47.

#include <fcntl.h>
#include <grp.h>
#include <link.h>
#include <pwd.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>

#include "FakeClientAccess.h"
#include "eucon/EuConMasterImpl.h"
#include "platform/eucon/EuConManager.h"
#include "tests/support/ChildRun.h"

using namespace eucontest;

namespace {

// Whether an object was loaded from that folder (another test of the process may have loaded the
// library from a folder of its own, and a loaded library may stay).
bool LoadedFrom(const std::string& folder) {
  struct Search {
    std::string prefix;
    bool found = false;
  } search{folder + "/"};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto* s = static_cast<Search*>(data);
        const std::string name = info->dlpi_name ? info->dlpi_name : "";
        if (name.rfind(s->prefix, 0) == 0) s->found = true;
        return 0;
      },
      &search);
  return search.found;
}

class BindingTest : public ::testing::Test {
 protected:
  void TearDown() override { eusdk::UsePlaceForTests(eusdk::BuiltInPlace()); }
  TrustedFolder folder;
};

}  // namespace

TEST_F(BindingTest, TheBuiltInPlaceIsAnAbsoluteFolderAndThePlainFileName) {
  const eusdk::SClientPlace place = eusdk::BuiltInPlace();
  ASSERT_FALSE(place.folder.empty());
  EXPECT_EQ(place.folder[0], '/');
  EXPECT_EQ(place.file, "libEuCon2.so");
}

TEST_F(BindingTest, WithoutTheLibraryEveryEntryAnswers46AndValueEntriesNothing) {
  eusdk::UsePlaceForTests({folder.path, "libEuCon2.so"});
  EXPECT_EQ(eusdk::EuConManagerInitializeV21(2, 32), EU_LIBRARY_MISSING);
  EXPECT_EQ(eusdk::EuNodeFreeze(nullptr), EU_LIBRARY_MISSING);
  EXPECT_EQ(eusdk::EuNodeNodeIsFrozen(nullptr), 0);
  EXPECT_EQ(eusdk::EuTableManagerGetTableByName("KvSwitch"), nullptr);
  EXPECT_EQ(eusdk::EuPrimitiveControlGetCurrentValueFloatV21(nullptr), 0.0f);
  EXPECT_NE(eusdk::LastLoadProblem(), "");
}

TEST_F(BindingTest, NothingLoadsBeforeTheFirstCallAndTheLibraryStaysLoaded) {
  ASSERT_TRUE(folder.Install(KV_FAKE_EUCON_FULL));
  eusdk::UsePlaceForTests({folder.path, "libEuCon2.so"});
  CEuConMasterImpl master(DefaultEuConParts());
  EXPECT_FALSE(LoadedFrom(folder.path));
  EXPECT_EQ(EuConManager::Initialize(2, 32), 0);
  EXPECT_TRUE(LoadedFrom(folder.path));
  EXPECT_EQ(EuConManager::Destroy(), 0);
  EXPECT_TRUE(LoadedFrom(folder.path));
}

TEST_F(BindingTest, AMissingEntryAnswers47AndTheOthersStillWork) {
  ASSERT_TRUE(folder.Install(KV_FAKE_EUCON_LACKING));
  eusdk::UsePlaceForTests({folder.path, "libEuCon2.so"});
  EXPECT_EQ(eusdk::EuConRegisterNode(nullptr, ""), EU_ENTRY_MISSING);
  EXPECT_EQ(eusdk::EuConRegisterNode(nullptr, ""), EU_ENTRY_MISSING);
  EXPECT_EQ(eusdk::EuConManagerInitializeV21(2, 32), 0);
  EXPECT_EQ(eusdk::EuConManagerDestroy(), 0);
}

// Copies of the library in the current folder and on the library search path never load while the
// trusted folder is empty.
TEST_F(BindingTest, PlantedCopiesOutsideTheTrustedFolderNeverLoad) {
  TrustedFolder planted;
  ASSERT_TRUE(planted.Install(KV_FAKE_EUCON_FULL));
  ASSERT_TRUE(planted.Install(KV_FAKE_EUCON_FULL, "EuCon2.dll"));
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(planted.path.c_str()), 0);
  setenv("LD_LIBRARY_PATH", planted.path.c_str(), 1);

  eusdk::UsePlaceForTests({folder.path, "libEuCon2.so"});
  EXPECT_EQ(eusdk::EuConManagerInitializeV21(2, 32), EU_LIBRARY_MISSING);
  // A relative place would be looked up from the current folder: refused.
  eusdk::UsePlaceForTests({".", "libEuCon2.so"});
  EXPECT_EQ(eusdk::EuConManagerInitializeV21(2, 32), EU_LIBRARY_MISSING);
  eusdk::UsePlaceForTests(
      {folder.path, "../" + planted.path.substr(planted.path.rfind('/') + 1) + "/libEuCon2.so"});
  EXPECT_EQ(eusdk::EuConManagerInitializeV21(2, 32), EU_LIBRARY_MISSING);
  EXPECT_FALSE(LoadedFrom(planted.path));
  EXPECT_FALSE(LoadedFrom(folder.path));

  unsetenv("LD_LIBRARY_PATH");
  ASSERT_EQ(chdir(cwd), 0);
}

struct UntrustedCase {
  const char* name;
  mode_t folderMode;
  mode_t fileMode;
  bool symlink;
};

class UntrustedPlaceTest : public BindingTest, public ::testing::WithParamInterface<UntrustedCase> {};

TEST_P(UntrustedPlaceTest, IsRefusedWith46) {
  const UntrustedCase& c = GetParam();
  TrustedFolder source;
  if (c.symlink) {
    ASSERT_TRUE(source.Install(KV_FAKE_EUCON_FULL));
    ASSERT_EQ(symlink((source.path + "/libEuCon2.so").c_str(), (folder.path + "/libEuCon2.so").c_str()), 0);
  } else {
    ASSERT_TRUE(folder.Install(KV_FAKE_EUCON_FULL));
    ASSERT_EQ(chmod((folder.path + "/libEuCon2.so").c_str(), c.fileMode), 0);
  }
  ASSERT_EQ(chmod(folder.path.c_str(), c.folderMode), 0);
  eusdk::UsePlaceForTests({folder.path, "libEuCon2.so"});
  EXPECT_EQ(eusdk::EuConManagerInitializeV21(2, 32), EU_LIBRARY_MISSING);
  EXPECT_FALSE(LoadedFrom(folder.path));
  EXPECT_FALSE(LoadedFrom(source.path));
  chmod(folder.path.c_str(), 0700);
}

INSTANTIATE_TEST_SUITE_P(Binding, UntrustedPlaceTest,
                         ::testing::Values(UntrustedCase{"FolderWritableByAll", 0777, 0755, false},
                                           UntrustedCase{"FolderWritableByGroup", 0775, 0755, false},
                                           UntrustedCase{"FileWritableByAll", 0755, 0757, false},
                                           UntrustedCase{"FileWritableByGroup", 0755, 0775, false},
                                           UntrustedCase{"FileIsALink", 0755, 0755, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Every folder above the client library's folder up to the root counts: a parent that others may
// write to lets them put another folder in its place.
// A shared folder such as /tmp (writable by all, sticky, owned by root) may lie above it: nobody can
// replace what another user owns in it.
struct ParentCase {
  const char* name;
  mode_t parentMode;
  bool viaLink;  // the place names the folder through a link in a trusted folder
  bool loads;
  uid_t parentOwner = static_cast<uid_t>(-1);  // -1: the user running the test
};

class ParentFolderTest : public BindingTest, public ::testing::WithParamInterface<ParentCase> {};

TEST_P(ParentFolderTest, OnlyAChainOfTrustedFoldersLoads) {
  const ParentCase& c = GetParam();
  TrustedFolder parent;
  TrustedFolder place(parent.path);
  ASSERT_TRUE(place.Install(KV_FAKE_EUCON_FULL));
  ASSERT_EQ(chmod(place.path.c_str(), 0700), 0);
  if (c.parentOwner != static_cast<uid_t>(-1) && c.parentOwner != geteuid() &&
      chown(parent.path.c_str(), c.parentOwner, static_cast<gid_t>(-1)) != 0)
    GTEST_SKIP() << "giving a folder to another owner needs root: " << std::strerror(errno);
  ASSERT_EQ(chmod(parent.path.c_str(), c.parentMode), 0);
  std::string named = place.path;
  TrustedFolder links;
  if (c.viaLink) {
    named = links.path + "/eucon";
    ASSERT_EQ(symlink(place.path.c_str(), named.c_str()), 0);
  }
  eusdk::UsePlaceForTests({named, "libEuCon2.so"});
  EXPECT_EQ(eusdk::EuConManagerInitializeV21(2, 32), c.loads ? 0 : EU_LIBRARY_MISSING);
  EXPECT_EQ(LoadedFrom(place.path), c.loads);
  if (c.loads) {
    EXPECT_EQ(eusdk::EuConManagerDestroy(), 0);
  } else {
    EXPECT_NE(eusdk::LastLoadProblem().find(parent.path), std::string::npos) << eusdk::LastLoadProblem();
  }
  chmod(parent.path.c_str(), 0700);
}

INSTANTIATE_TEST_SUITE_P(Binding, ParentFolderTest,
                         ::testing::Values(ParentCase{"ParentWritableByNobodyElse", 0755, false, true},
                                           ParentCase{"ParentWritableByAll", 0777, false, false},
                                           ParentCase{"ParentWritableByGroup", 0775, false, false},
                                           ParentCase{"StickyParentOfAnotherUser", 01777, false, false, 65534},
                                           ParentCase{"StickyParentOfRootLikeTmp", 01777, false, true, 0},
                                           ParentCase{"LinkToAFolderUnderAWritableParent", 0777, true,
                                                      false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Owners outside the user namespace: the kernel shows every owner that the namespace does not map
// as the overflow uid. Only that uid counts, and only where the namespace does not map it itself.
struct OutsideCase {
  const char* name;
  uid_t owner;
  const char* uidMap;
  uid_t overflow;
  bool outside;
};

class OutsideOwnerTest : public ::testing::TestWithParam<OutsideCase> {};

TEST_P(OutsideOwnerTest, OnlyTheOverflowUidOfANamespaceThatDoesNotMapItIsOutside) {
  const OutsideCase& c = GetParam();
  EXPECT_EQ(eusdk::OwnerOutsideNamespace(c.owner, c.uidMap, c.overflow), c.outside);
}

INSTANTIATE_TEST_SUITE_P(
    Binding, OutsideOwnerTest,
    ::testing::Values(
        // The initial namespace maps every uid: a file of the real user nobody is nobody's.
        OutsideCase{"InitialNamespaceNobody", 65534, "         0          0 4294967295\n", 65534, false},
        // `unshare -r` of user 1000: root's files show as the overflow uid, which nobody inside is.
        OutsideCase{"UserNamespaceOfOneUser", 65534, "         0       1000          1\n", 65534, true},
        OutsideCase{"TheUserItselfInsideIsNotOutside", 0, "0 1000 1\n", 65534, false},
        OutsideCase{"AnotherUnmappedLookingUidIsNot", 1234, "0 1000 1\n", 65534, false},
        // A container that maps a whole range holds its own nobody: root's files cannot be told from it.
        OutsideCase{"ARangeThatMapsTheOverflowUid", 65534, "0 100000 65536\n", 65534, false},
        OutsideCase{"ARangeThatEndsJustBeforeIt", 65534, "0 100000 65534\n", 65534, true},
        OutsideCase{"SeveralRangesAroundIt", 65534, "0 1000 1\n1 100000 65533\n65535 200000 10\n", 65534, true},
        OutsideCase{"OneOfSeveralRangesMapsIt", 65534, "0 1000 1\n65534 300000 1\n", 65534, false},
        OutsideCase{"AnotherOverflowUid", 65533, "0 1000 1\n", 65533, true},
        OutsideCase{"TheUsualOverflowUidWhereAnotherIsSet", 65534, "0 1000 1\n", 65533, false},
        // Before its maps are written a namespace maps nothing.
        OutsideCase{"NothingMappedYet", 65534, "", 65534, true}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

// What a child process in a user namespace of its own saw: "ok", or "skip: why", or "fail: why". A
// child that ends without saying fails the test. It skips only where the machine refuses what the
// test needs (becoming nobody, a user namespace, its maps), never on what the library answers.
std::string InAUserNamespace(const std::function<std::string()>& body) {
  return kvtest::RunInChild([&]() -> std::string {
    auto writeFile = [](const char* path, const std::string& text) {
      const int fd = open(path, O_WRONLY | O_CLOEXEC);
      if (fd < 0) return false;
      const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
      close(fd);
      return ok;
    };
    // Root of the machine (the root folder is its own) first becomes a plain user, so that root's
    // files are outside the namespace for it as they are for a user's sandbox. Root of a namespace
    // that maps only itself (scripts/test of a normal user) need not: root's files are outside it
    // already, and it could not become another user there.
    struct stat rootFolder {};
    if (stat("/", &rootFolder) != 0) return std::string("fail: the root folder: ") + std::strerror(errno);
    if (geteuid() == 0 && rootFolder.st_uid == 0) {
      const struct passwd* nobody = getpwnam("nobody");
      const uid_t uid = nobody ? nobody->pw_uid : 65534;
      const gid_t gid = nobody ? nobody->pw_gid : 65534;
      const char* step = setgroups(0, nullptr) != 0      ? "setgroups"
                         : setresgid(gid, gid, gid) != 0 ? "setresgid"
                         : setresuid(uid, uid, uid) != 0 ? "setresuid"
                                                         : nullptr;
      if (step)
        return std::string("skip: root cannot become user nobody here (") + step + ": " +
               std::strerror(errno) + ")";
      prctl(PR_SET_DUMPABLE, 1);  // the new user may write its own maps
    }
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (unshare(CLONE_NEWUSER) != 0)
      return std::string("skip: no user namespace may be made here: ") + std::strerror(errno);
    if (!writeFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n") ||
        !writeFile("/proc/self/setgroups", "deny") ||
        !writeFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n"))
      return std::string("skip: the new user namespace's maps cannot be written: ") + std::strerror(errno);
    return body();
  });
}

// Empty when the user of this process may search `folder` and read the client library in it; else
// why not.
std::string Unreachable(const std::string& folder) {
  const std::string library = folder + "/libEuCon2.so";
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || access(folder.c_str(), X_OK) != 0 ||
      access(library.c_str(), R_OK) != 0)
    return library + " (" + std::strerror(errno) + ")";
  return "";
}

}  // namespace

// In a user namespace (a sandbox, or scripts/test run by a normal user) root's folders above the
// client library belong to an owner outside it, shown as the overflow uid: they are trusted as
// root's are, and the library loads; a folder that others may write to is still refused.
// The library's folders are made in /tmp, which every user may search, and not in the build
// folder, which the user the child becomes may not reach (a checkout in root's home): /tmp is
// sticky and root's, which the trust rule accepts above the library's folder.
TEST_F(BindingTest, InAUserNamespaceRootsFoldersShownAsTheOverflowUidAreTrusted) {
  TrustedFolder trusted("/tmp");
  ASSERT_FALSE(trusted.path.empty()) << "no folder could be made in /tmp: " << std::strerror(errno);
  TrustedFolder writable("/tmp");
  ASSERT_FALSE(writable.path.empty()) << "no folder could be made in /tmp: " << std::strerror(errno);
  ASSERT_TRUE(trusted.Install(KV_FAKE_EUCON_FULL));
  ASSERT_TRUE(writable.Install(KV_FAKE_EUCON_FULL));
  // Others may read and search both (the child may be another user); only `writable` may be
  // written by its group.
  ASSERT_EQ(chmod(trusted.path.c_str(), 0755), 0);
  ASSERT_EQ(chmod(writable.path.c_str(), 0775), 0);
  const std::string said = InAUserNamespace([&]() -> std::string {
    std::ifstream overflowFile("/proc/sys/kernel/overflowuid");
    unsigned long overflow = 0;
    struct stat root {};
    if (!(overflowFile >> overflow) || stat("/", &root) != 0 || root.st_uid != overflow)
      return "fail: the root folder does not show as the overflow uid in the new namespace";
    // The library's answer below counts only for folders the user can reach.
    for (const std::string& folder : {trusted.path, writable.path})
      if (const std::string why = Unreachable(folder); !why.empty())
        return "fail: the user of the namespace cannot reach " + why;
    eusdk::UsePlaceForTests({trusted.path, "libEuCon2.so"});
    if (eusdk::EnsureLoaded() != EU_OK)
      return "fail: the library in a trusted folder was refused: " + eusdk::LastLoadProblem();
    eusdk::UsePlaceForTests({writable.path, "libEuCon2.so"});
    if (eusdk::EnsureLoaded() == EU_OK) return "fail: a folder its group may write to was trusted";
    if (eusdk::LastLoadProblem().find(writable.path) == std::string::npos)
      return "fail: the refusal does not name the writable folder: " + eusdk::LastLoadProblem();
    return "ok";
  });
  if (said.rfind("skip: ", 0) == 0) GTEST_SKIP() << said.substr(6);
  EXPECT_EQ(said, "ok");
}
