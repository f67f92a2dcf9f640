// Reading whole files in the locale's encoding.
#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <fstream>

#include "support/text_file.h"

namespace tarnik::support {
namespace {

const std::string kTmp = std::string(TARNIK_BINARY_DIR) + "/text_file_test_";

std::string writeBytes(const std::string& name, const std::string& bytes) {
  std::string path = kTmp + name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

std::string ioErrorOf(const auto& f) {
  try {
    f();
  } catch (const IoError& e) {
    return e.what();
  }
  return "no IoError";
}

// Runs a block under another locale, then restores the one of the tests.
template <typename F>
void inLocale(const char* name, F f) {
  std::string old = std::setlocale(LC_ALL, nullptr);
  ASSERT_NE(std::setlocale(LC_ALL, name), nullptr);
  f();
  std::setlocale(LC_ALL, old.c_str());
}

class TextFile : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr); }
};

TEST_F(TextFile, ReadsUtf8Unchanged) {
  std::string text = "P = a \xE2\x86\x92 b\r\n-- \xC2\xAC\n";
  text += std::string(100000, 'x');  // more than one read
  EXPECT_EQ(readTextFile(writeBytes("utf8.csp", text)), text);
  EXPECT_EQ(readTextFile(writeBytes("empty.csp", "")), "");
}

TEST_F(TextFile, Failures) {
  std::string latin1 = writeBytes("latin1.csp", "caf\xE9\n");
  EXPECT_EQ(ioErrorOf([&] { readTextFile(latin1); }),
            latin1 + ": readFile: invalid argument (invalid byte sequence)");
  EXPECT_EQ(ioErrorOf([&] { readTextFile(kTmp + "missing.csp"); }),
            kTmp + "missing.csp: openFile: does not exist (No such file or directory)");
  EXPECT_EQ(ioErrorOf([] { readTextFile(TARNIK_BINARY_DIR); }),
            std::string(TARNIK_BINARY_DIR) + ": openFile: inappropriate type (is a directory)");
  EXPECT_EQ(ioErrorOf([] { readTextFile(""); }), ": openFile: does not exist (No such file or directory)");
}

TEST_F(TextFile, AsciiLocaleAcceptsOnlyAscii) {
  inLocale("C", [] {
    EXPECT_EQ(decodeLocaleText("plain", "f"), "plain");
    EXPECT_EQ(ioErrorOf([] { decodeLocaleText("\xC2\xAC", "f"); }), "f: readFile: invalid argument (invalid byte sequence)");
    EXPECT_EQ(encodeLocaleText("plain", "o"), "plain");
    EXPECT_EQ(ioErrorOf([] { encodeLocaleText("\xC2\xAC", "o"); }), "o: writeFile: invalid argument (invalid character)");
  });
}

TEST(IoErrorText, KindsByErrno) {
  const std::pair<int, std::string> rows[] = {
      {ENOENT, "f: op: does not exist (No such file or directory)"},
      {EACCES, "f: op: permission denied (Permission denied)"},
      {EEXIST, "f: op: already exists (File exists)"},
      {EBUSY, "f: op: resource busy (Device or resource busy)"},
      {ENOSPC, "f: op: resource exhausted (No space left on device)"},
      {EISDIR, "f: op: inappropriate type (Is a directory)"},
  };
  for (const auto& [e, text] : rows) EXPECT_EQ(ioErrorText("f", "op", e), text);
}

}  // namespace
}  // namespace tarnik::support
