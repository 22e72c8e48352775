// The shell's pure rules: title, path parts, extensions, whole file names, file-error causes, the
// multi-instance switch and the hand-over message's reader.

#include <gtest/gtest.h>

#include <cerrno>

#include "app/shell/core/ShellText.h"
#include "platform/registry/RegularFile.h"

using namespace shell;

// Feeds fixed inputs to the shell's text, path, error and hand-over functions and compares the
// complete results. The tests share no state, so each can run alone and in any order. Several walk
// a table of cases and stream the input into the failure message, which tells the failing row from
// the others. The last test encodes a list of arguments, decodes it again, then damages copies of
// the message one fault at a time.
TEST(ShellText, TitleNamesBothFilesWithTheirModifiedMarks) {
  struct Case {
    const char* setup;
    bool setupModified;
    const char* profile;
    bool profileModified;
    const char* title;
  };
  // A star needs a name to stand beside: with both paths empty, two set flags still give the bare
  // title. Folders are dropped, and a missing setup leaves no gap before the profile.
  const Case cases[] = {
      {"", false, "", false, "Korvan 5.8.1.6"},
      {"", true, "", true, "Korvan 5.8.1.6"},
      {"/home/a/s.kvs", true, "/home/a/p.kvprof", false, "Korvan 5.8.1.6 - s.kvs* - p.kvprof"},
      {"s.kvs", false, "", false, "Korvan 5.8.1.6 - s.kvs"},
      {"", false, "/x/p.kvprof", true, "Korvan 5.8.1.6 - p.kvprof*"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BuildTitle(c.setup, c.setupModified, c.profile, c.profileModified), c.title) << c.setup;
}

TEST(ShellText, PathPartsAndExtensions) {
  EXPECT_EQ(FolderOfPath("/home/a/s.kvs"), "/home/a");
  EXPECT_EQ(FolderOfPath("s.kvs"), "");
  EXPECT_EQ(FileNameOfPath("/home/a/s.kvs"), "s.kvs");
  EXPECT_EQ(FileNameOfPath("s.kvs"), "s.kvs");
  // The extension comes back in lower case and without its dot, so callers can compare it
  // directly.
  EXPECT_EQ(ExtensionOfPath("/a/B.KVS"), "kvs");
  // The dot belongs to the folder "a.d", not to the file name, so there is no extension.
  EXPECT_EQ(ExtensionOfPath("/a.d/name"), "");
  EXPECT_EQ(ExtensionOfPath("/a/p.tar.KvProf"), "kvprof");
}

TEST(ShellText, ARelativeFileNameIsMadeWholeAgainstTheWorkingFolder) {
  struct Case {
    const char* name;
    const char* folder;
    const char* whole;
  };
  // Leading ".." parts each take one folder off and stop at the root: four of them on "/home/a/B"
  // give "/x.kvs". "." parts and doubled slashes go, while a trailing slash and spaces stay.
  const Case cases[] = {
      {"x.kvs", "/home/a/B", "/home/a/B/x.kvs"},
      {"./x.kvs", "/home/a/B", "/home/a/B/x.kvs"},
      {"../x.kvs", "/home/a/B", "/home/a/x.kvs"},
      {"../../../../x.kvs", "/home/a/B", "/x.kvs"},
      {".//sub/./x.kvs", "/home/a/B", "/home/a/B/sub/x.kvs"},
      // A part of the name may be a symbolic link: the ".." after it stays for the system to follow.
      {"sub/../x.kvs", "/home/a/B", "/home/a/B/sub/../x.kvs"},
      {"x.kvs", "/", "/x.kvs"},
      {"..", "/", "/"},
      {"my studio.kvs", "/home/a/my sets", "/home/a/my sets/my studio.kvs"},
      {"./ lead.kvs", "/home/a", "/home/a/ lead.kvs"},
      {"-x.kvs", "/home/a", "/home/a/-x.kvs"},
      {"--m.kvprof", "/home/a", "/home/a/--m.kvprof"},
      {"sub/", "/home/a", "/home/a/sub/"},
      // Whole and empty names, and any name without a working folder, as they are.
      {"/abs/./../x.kvs", "/home/a", "/abs/./../x.kvs"},
      {"/x.kvs", "/home/a", "/x.kvs"},
      {"", "/home/a", ""},
      {"x.kvs", "", "x.kvs"},
      {"x.kvs", "relative", "x.kvs"},
  };
  // Both inputs are printed because "x.kvs" occurs with several folders.
  for (const Case& c : cases) EXPECT_EQ(WholePath(c.name, c.folder), c.whole) << c.name << " in " << c.folder;
  EXPECT_TRUE(IsWholePath("/x.kvs"));
  EXPECT_FALSE(IsWholePath("x.kvs"));
  EXPECT_FALSE(IsWholePath("./x.kvs"));
  EXPECT_FALSE(IsWholePath(""));
}

// Only what the command line takes as a file is made whole: the program's own path, the switches
// and any other word stay as they are, as the parser takes them ("-m" and "/m" are the switch,
// "-M" is a word, "-x.kvs" a file).
TEST(ShellText, TheCommandLinesFileNamesAreMadeWholeAndNothingElse) {
  // The upper-case "../up.KVS" counts as a file, while "sub/x.kvs.bak" does not, since its last
  // extension decides. The empty argument must keep its place in the list.
  const std::vector<std::string> given{"korvan", "-m", "/m", "-M", "plain.kvs", "../up.KVS", "-x.kvs",
                                       "p.kvprof", "/abs/s.kvs", "", "notes.txt", "sub/x.kvs.bak"};
  EXPECT_EQ(WholeFileArguments(given, "/work/B"),
            (std::vector<std::string>{"korvan", "-m", "/m", "-M", "/work/B/plain.kvs", "/work/up.KVS",
                                      "/work/B/-x.kvs", "/work/B/p.kvprof", "/abs/s.kvs", "", "notes.txt",
                                      "sub/x.kvs.bak"}));
  // The first element stays relative even though it holds a path.
  EXPECT_EQ(WholeFileArguments({"./korvan", "x.kvs"}, "/w")[0], "./korvan");
  EXPECT_TRUE(WholeFileArguments({}, "/w").empty());
}

TEST(ShellText, FileErrorsMapErrnoToTheCauses) {
  struct Case {
    int err;
    const char* message;
    u32 code;
    const char* reason;  // the system's, where no cause line says it
  };
  // Where the message has a cause line, the reason is empty. The other rows carry the errno value
  // as code and a reason text. KV_ENOT_REGULAR shares EINVAL's code, so only the reason tells
  // those two apart.
  const Case cases[] = {
      {ENOENT, "The file could not be opened.\nFile not found.", 2, ""},
      {ENOTDIR, "The file could not be opened.\nFile not found.", 3, ""},
      {EACCES, "The file could not be opened.\nFile access denied.", 5, ""},
      {EPERM, "The file could not be opened.\nFile access denied.", 5, ""},
      {EROFS, "The file could not be opened.\nFile access denied.", 5, ""},
      {EBUSY, "The file could not be opened.\nFile access denied.", 11, ""},
      {ENOSPC, "The file could not be opened.", static_cast<u32>(ENOSPC), "No space left on device"},
      {KV_ENOT_REGULAR, "The file could not be opened.", static_cast<u32>(EINVAL), "Not a regular file"},
      // A name the file system refuses (a ':' on a FAT stick).
      {EINVAL, "The file could not be opened.", static_cast<u32>(EINVAL), "Invalid argument"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileErrorMessage("The file could not be opened.", c.err), c.message) << c.err;
    EXPECT_EQ(FileErrorCode(c.err), c.code) << c.err;
    EXPECT_EQ(FileErrorReason(c.err), c.reason) << c.err;
  }
  EXPECT_EQ(ErrorBoxText("File open failed.", 0x80004005u), "File open failed.\nError code: 0x80004005");
  // The code is padded to eight hex digits, 28 becoming 0x0000001C, and the brackets appear only
  // with a reason.
  EXPECT_EQ(ErrorBoxText("The file could not be saved.", 28, "No space left on device"),
            "The file could not be saved.\nError code: 0x0000001C (No space left on device)");
}

TEST(ShellText, OnlyExactDashOrSlashMIsTheMultiInstanceSwitch) {
  EXPECT_TRUE(HasMultiInstanceSwitch({"korvan", "-m"}));
  // The switch counts in the first position too, unlike file names in WholeFileArguments.
  EXPECT_TRUE(HasMultiInstanceSwitch({"/m", "x.kvs"}));
  EXPECT_FALSE(HasMultiInstanceSwitch({"korvan", "-M"}));
  EXPECT_FALSE(HasMultiInstanceSwitch({"korvan", "/M", "-mm", "m", "--m"}));
}

TEST(ShellText, HandOverRoundTripsAndRejectsMalformedMessages) {
  // The space and the empty argument in the middle would expose a reader that splits at blanks or
  // stops at an empty string.
  const std::vector<std::string> args{"korvan", "/tmp/a b.kvs", "", "p.kvprof"};
  const std::vector<u8> message = EncodeHandOver(args);
  auto back = DecodeHandOver(message.data(), message.size());
  // Ends the test here on failure, because the next check dereferences the result.
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, args);

  EXPECT_FALSE(DecodeHandOver(nullptr, 0));
  // Seven bytes are one short of the eight-byte header.
  EXPECT_FALSE(DecodeHandOver(message.data(), 7));
  EXPECT_FALSE(DecodeHandOver(message.data(), message.size() - 1)) << "shorter than its header says";
  std::vector<u8> longer = message;
  longer.push_back(0);
  EXPECT_FALSE(DecodeHandOver(longer.data(), longer.size())) << "longer than its header says";
  std::vector<u8> otherWord = message;
  otherWord[0] = 2;
  EXPECT_FALSE(DecodeHandOver(otherWord.data(), otherWord.size()));
  std::vector<u8> unterminated = message;
  // The length still matches its header here, so the refusal has to come from the missing zero at
  // the end.
  unterminated.back() = 'x';
  EXPECT_FALSE(DecodeHandOver(unterminated.data(), unterminated.size()));
  // One byte over the limit, with a matching length and a zero at the end, so that neither of
  // those checks explains the refusal.
  std::vector<u8> huge(8 + kMaxHandOverBytes + 1, 0);
  huge[0] = 1;
  // The length is stored low byte first from offset 4. Only three bytes are written, which holds
  // as long as the value stays below 2^24; the fourth is zero from the fill.
  const u32 n = static_cast<u32>(kMaxHandOverBytes + 1);
  huge[4] = static_cast<u8>(n);
  huge[5] = static_cast<u8>(n >> 8);
  huge[6] = static_cast<u8>(n >> 16);
  EXPECT_FALSE(DecodeHandOver(huge.data(), huge.size())) << "oversized";
}
