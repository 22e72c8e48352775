#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StrtokS.h"

namespace {

struct Step {
  const char* token;  // null: the split is over
  int next;           // offset of *next in the text after the call
};

// The split of one text, step by step: each token and where *next points afterwards.
void ExpectSplit(std::string text, const char* separators, const std::vector<Step>& steps) {
  SCOPED_TRACE(text);
  char* base = text.data();
  char* next = nullptr;
  for (size_t i = 0; i < steps.size(); ++i) {
    char* sentinel = reinterpret_cast<char*>(&next);
    next = sentinel;
    char* t = strtok_s(i == 0 ? base : nullptr, separators, &next);
    if (!steps[i].token) {
      EXPECT_EQ(t, nullptr) << i;
      EXPECT_EQ(next, sentinel) << i;  // left alone when there is no token
      continue;
    }
    ASSERT_NE(t, nullptr) << i;
    EXPECT_STREQ(t, steps[i].token) << i;
    EXPECT_EQ(next - base, steps[i].next) << i;
    EXPECT_LE(next - base, static_cast<long>(text.size())) << i;  // never past the end
  }
}

TEST(StrtokS, NextPointsBehindTheTokensTerminator) {
  ExpectSplit("a,b,,c", ",", {{"a", 2}, {"b", 4}, {"c", 6}, {nullptr, 0}});
  ExpectSplit("ab", ",", {{"ab", 2}, {nullptr, 0}});
  ExpectSplit("ab,", ",", {{"ab", 3}, {nullptr, 0}});
  // Leading separators: a token that ends the text leaves next at the end, not past it.
  ExpectSplit(",,ab", ",", {{"ab", 4}, {nullptr, 0}});
  ExpectSplit("x;, y", ",; ", {{"x", 2}, {"y", 5}, {nullptr, 0}});
  ExpectSplit(",,,", ",", {{nullptr, 0}});
  ExpectSplit("", ",", {{nullptr, 0}});
}

TEST(StrtokS, NextMayBeNullAndSplitsRestart) {
  char a[] = "1,2";
  char b[] = "x y";
  EXPECT_STREQ(strtok_s(a, ",", nullptr), "1");
  EXPECT_STREQ(strtok_s(b, " ", nullptr), "x");  // a new text starts a new split
  EXPECT_STREQ(strtok_s(nullptr, " ", nullptr), "y");
  EXPECT_EQ(strtok_s(nullptr, " ", nullptr), nullptr);
  EXPECT_EQ(strtok_s(nullptr, " ", nullptr), nullptr);
  EXPECT_EQ(strtok_s(a, nullptr, nullptr), nullptr);
}

}  // namespace
