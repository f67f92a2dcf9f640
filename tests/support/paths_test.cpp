// Textual path operations.
#include <gtest/gtest.h>

#include "support/paths.h"

namespace tarnik::support {
namespace {

// A leading run of separators becomes one "/" part, while inner and trailing runs add none: "//a"
// gives "/" and "a", but "c/" ends with "c".
TEST(Paths, SplitCollapsesSeparatorsAndDropsDotKeepingDotDot) {
  using V = std::vector<std::string>;
  const std::pair<std::string, V> rows[] = {
      {"/a/b/main.csp", V{"/", "a", "b", "main.csp"}},
      {"spec/main.csp", V{"spec", "main.csp"}},
      {"main.csp", V{"main.csp"}},
      {"a//b/./c/", V{"a", "b", "c"}},
      {"//a", V{"/", "a"}},
      {"./../x/..", V{"..", "x", ".."}},
      {"/", V{"/"}},
      {"", V{}},
  };
  for (const auto& [path, parts] : rows) EXPECT_EQ(splitPath(path), parts) << path;
}

TEST(Paths, JoinNormaliseDirectory) {
  EXPECT_EQ(joinPath({"/", "a", "b"}), "/a/b");
  EXPECT_EQ(joinPath({"/"}), "/");
  EXPECT_EQ(joinPath({"..", "x.csp"}), "../x.csp");
  // The ".." stays because cancelling "c/.." as text could name another directory when c is a
  // symbolic link.
  EXPECT_EQ(normalisePath("a/./b//c/../d"), "a/b/c/../d");
  EXPECT_EQ(normalisePath("//x/"), "/x");
  EXPECT_EQ(takeDirectory("/a/b/main.csp"), "/a/b");
  EXPECT_EQ(takeDirectory("/main.csp"), "/");
  // A bare name gives the empty string, not ".", while "/main.csp" above keeps its root.
  EXPECT_EQ(takeDirectory("main.csp"), "");
  EXPECT_TRUE(isAbsolutePath("/x"));
  EXPECT_FALSE(isAbsolutePath("x/"));
  EXPECT_FALSE(isAbsolutePath(""));
}

}  // namespace
}  // namespace tarnik::support
