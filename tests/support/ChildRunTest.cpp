// The helper that runs part of a test in a child (ChildRun.h): a child that answers gives its text
// back, one that ends in any other way fails the test, says how it ended and gives back a text that
// is no answer.

#include "tests/support/ChildRun.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

TEST(ChildRun, AnAnswerComesBackWhole) {
  EXPECT_EQ(kvtest::RunInChild([] { return std::string("ok"); }), "ok");
  EXPECT_EQ(kvtest::RunInChild([] { return std::string(); }), "");
  // More than a pipe holds at once, with a NUL in it: read to its end.
  std::string large(300000, 'x');
  large[1000] = '\0';
  EXPECT_EQ(kvtest::RunInChild([&] { return large; }), large);
}

TEST(ChildRun, AChildThatEndsOtherwiseFailsTheTest) {
  struct SCase {
    const char* name;
    std::function<std::string()> body;
    const char* reported;
  };
  const std::vector<SCase> cases = {
      {"killed by a signal",
       [] {
         // The address sanitizer's handler would turn the signal into an exit code.
         ::signal(SIGSEGV, SIG_DFL);
         ::raise(SIGSEGV);
         return std::string("ok");
       },
       "ended with signal 11 (SIGSEGV: "},
      {"an exit code", []() -> std::string { ::_exit(3); }, "ended with exit code 3 before it answered"},
      {"an exception", []() -> std::string { throw std::runtime_error("the fixture was gone"); },
       "after an exception left its body: the fixture was gone"},
      {"exit 0 before answering", []() -> std::string { ::_exit(0); },
       "ended with exit code 0 before its body was done"},
      {"an answer that looks like a failure", [] { return kvtest::kChildFailed + "made up"; },
       "answered with the text kept for a failed child"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string said = "ok";
    EXPECT_NONFATAL_FAILURE(said = kvtest::RunInChild(c.body), c.reported);
    EXPECT_EQ(said.rfind(kvtest::kChildFailed, 0), 0u) << said;
    EXPECT_NE(said, "ok");
  }
}

}  // namespace
