// Reading whole files in the locale's encoding.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/fed_pipe.h"
#include "support/text_file.h"

namespace tarnik::support {
namespace {

// The prefix ends in an underscore, so each name is appended to form a file directly in the binary
// directory and no directory has to be created.
const std::string kTmp = std::string(TARNIK_BINARY_DIR) + "/text_file_test_";

std::string writeBytes(const std::string& name, const std::string& bytes) {
  std::string path = kTmp + name;
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the caller reads it. Binary mode keeps "\r\n" as given.
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// A call that throws nothing yields a text that no expected message equals, so the comparison in
// the test fails legibly.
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
  // setlocale returns a pointer to storage that a later call may overwrite, so the name is copied
  // before the locale changes.
  std::string old = std::setlocale(LC_ALL, nullptr);
  // A fatal assertion returns from this function only: if the locale is not installed, f does not
  // run, and the calling test goes on marked as failed.
  ASSERT_NE(std::setlocale(LC_ALL, name), nullptr);
  f();
  std::setlocale(LC_ALL, old.c_str());
}

class TextFile : public ::testing::Test {
 protected:
  // The locale belongs to the whole process, so it is set before each test of the fixture. If this
  // fails, the test body is skipped.
  void SetUp() override { ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr); }
};

TEST_F(TextFile, ReadsUtf8Unchanged) {
  std::string text = "P = a \xE2\x86\x92 b\r\n-- \xC2\xAC\n";
  text += std::string(100000, 'x');  // more than one read
  EXPECT_EQ(readTextFile(writeBytes("utf8.csp", text)), text);
  EXPECT_EQ(readTextFile(writeBytes("empty.csp", "")), "");
}

TEST_F(TextFile, Failures) {
  // In UTF-8 the byte E9 leads a three-byte sequence, and the newline after it is no continuation
  // byte.
  std::string latin1 = writeBytes("latin1.csp", "caf\xE9\n");
  EXPECT_EQ(ioErrorOf([&] { readTextFile(latin1); }),
            latin1 + ": readFile: invalid argument (invalid byte sequence)");
  EXPECT_EQ(ioErrorOf([&] { readTextFile(kTmp + "missing.csp"); }),
            kTmp + "missing.csp: openFile: does not exist (No such file or directory)");
  // The expected reason is in lower case, unlike the system's "Is a directory" in the EISDIR row
  // of IoErrorText.
  EXPECT_EQ(ioErrorOf([] { readTextFile(TARNIK_BINARY_DIR); }),
            std::string(TARNIK_BINARY_DIR) + ": openFile: inappropriate type (is a directory)");
  EXPECT_EQ(ioErrorOf([] { readTextFile(""); }), ": openFile: does not exist (No such file or directory)");
}

TEST_F(TextFile, AsciiLocaleAcceptsOnlyAscii) {
  inLocale("C", [] {
    EXPECT_EQ(decodeLocaleText("plain", "f"), "plain");
    // C2 AC is well-formed UTF-8, but both bytes lie above 7F, so under the C locale neither
    // direction accepts them.
    EXPECT_EQ(ioErrorOf([] { decodeLocaleText("\xC2\xAC", "f"); }), "f: readFile: invalid argument (invalid byte sequence)");
    EXPECT_EQ(encodeLocaleText("plain", "o"), "plain");
    EXPECT_EQ(ioErrorOf([] { encodeLocaleText("\xC2\xAC", "o"); }), "o: writeFile: invalid argument (invalid character)");
  });
}

std::string tooLargeOf(const auto& f) {
  try {
    f();
  } catch (const InputTooLarge& e) {
    return e.path;
  }
  return "not too large";
}

using testing::FedPipe;

// The limit holds for the text as read and as decoded from the locale's
// encoding; C is ASCII, decoded by conversion.
const char* const kLocales[] = {"C.UTF-8", "C"};

TEST_F(TextFile, RegularFilesUpToTheLimitAreRead) {
  constexpr std::size_t kLimit = 200000;  // several reads
  for (const char* locale : kLocales) {
    inLocale(locale, [&] {
      // The limit is inclusive: 199999 and 200000 bytes are read, and 200001 are refused below.
      for (std::size_t size : {kLimit - 1, kLimit}) {
        const std::string text(size, 'x');
        EXPECT_EQ(readTextFile(writeBytes("limit.csp", text), kLimit), text) << locale << " " << size;
      }
      const std::string over = writeBytes("over.csp", std::string(kLimit + 1, 'x'));
      EXPECT_EQ(tooLargeOf([&] { readTextFile(over, kLimit); }), over) << locale;
      // Zero is a real limit, not a sign for "unlimited": this file is refused, and the empty one
      // below is still read.
      EXPECT_EQ(tooLargeOf([&] { readTextFile(over, 0); }), over) << locale;
      EXPECT_EQ(readTextFile(writeBytes("empty.csp", ""), 0), "") << locale;
      // A file that holds more than its size says, as those under /proc.
      EXPECT_EQ(tooLargeOf([] { readTextFile("/proc/self/status", 10); }), "/proc/self/status") << locale;
    });
  }
}

// A file that says it is larger than the limit is refused at once, without
// the seconds and the gigabytes that reading up to the limit would take.
TEST_F(TextFile, ALargerRegularFileIsRefusedBeforeReading) {
  const std::string path = kTmp + "sparse.csp";
  std::ofstream(path).close();
  // Extends the empty file to 1 TiB without writing its contents; the default limit used below
  // must be smaller than that.
  std::filesystem::resize_file(path, std::uintmax_t{1} << 40);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(tooLargeOf([&] { readTextFile(path); }), path);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  std::filesystem::remove(path);
}

TEST_F(TextFile, EndlessStreamsStopAtTheLimit) {
  for (const char* locale : kLocales) {
    inLocale(locale, [&] {
      EXPECT_EQ(tooLargeOf([] { readTextFile("/dev/zero", 1 << 20); }), "/dev/zero") << locale;
      std::string lines;
      for (int i = 0; i < 1000; ++i) lines += "P = STOP\n";
      // One round is 1000 lines of 9 bytes, so the limit of 1048576 is passed in the 117th round.
      // The pipe lives inside the block, and its destructor joins the writer, which stops only
      // when no reader is left; a descriptor kept open by readTextFile would leave that join
      // waiting.
      FedPipe pipe(lines, FedPipe::Feed::endless);
      EXPECT_EQ(tooLargeOf([&] { readTextFile(pipe.path(), 1 << 20); }), pipe.path()) << locale;
    });
  }
}

TEST_F(TextFile, APipeThatEndsIsReadToItsEnd) {
  std::string text;
  // The text comes to 268890 bytes, so the writer has to wait for the reader, and the end is seen
  // only after the writer closes its side.
  for (int i = 0; i < 20000; ++i) text += "P" + std::to_string(i) + " = STOP\n";  // more than the pipe holds
  for (const char* locale : kLocales) {
    inLocale(locale, [&] {
      FedPipe pipe(text, FedPipe::Feed::once);
      EXPECT_EQ(readTextFile(pipe.path()), text) << locale;
      // The first pipe has been drained, so the limit needs a second one. A pipe does not tell its
      // length beforehand; the excess of one byte shows only by reading.
      FedPipe small(text, FedPipe::Feed::once);
      EXPECT_EQ(tooLargeOf([&] { readTextFile(small.path(), text.size() - 1); }), small.path()) << locale;
    });
  }
}

// The text read, or the report of the failure.
std::string outcomeOf(const std::string& path, std::size_t limit) {
  try {
    return readTextFile(path, limit);
  } catch (const std::exception& e) {
    return e.what();
  }
}

// Bytes that cannot be decoded end the reading as they arrive: a stream
// that goes on behind them is not read on (and to the limit it would be
// too large). The pieces come in reads of their own.
TEST_F(TextFile, AStreamEndsAtItsFirstUndecodableBytes) {
  const std::string lines(70000, 'x');  // more than one read
  const struct {
    std::string what;
    std::vector<std::string> pieces;
    FedPipe::Feed feed;
    std::optional<std::string> text;  // none: the decoding error
  } rows[] = {
      {"a bad byte first", {"\xFF", "P = STOP\n"}, FedPipe::Feed::endless, std::nullopt},
      {"a bad byte after a read", {"P = STOP\n", "\xFF", "P = STOP\n"}, FedPipe::Feed::endless, std::nullopt},
      {"a bad byte after a long read", {lines, "--\xC0\x80\n", "P = STOP\n"}, FedPipe::Feed::endless, std::nullopt},
      {"a sequence cut by a read, bad", {"P = a \xE2", "\x86x", "P = STOP\n"}, FedPipe::Feed::endless, std::nullopt},
      {"a sequence cut by the end", {"P = STOP\n", "-- \xF0\x9F\x98"}, FedPipe::Feed::once, std::nullopt},
      {"sequences cut by reads, whole", {"P = a \xE2", "\x86", "\x92 b -- \xF0", "\x9F\x98", "\x80\n"},
       FedPipe::Feed::once, "P = a \xE2\x86\x92 b -- \xF0\x9F\x98\x80\n"},
      {"a long text cut in a sequence, whole", {lines + "\xC2", "\xAC\n"}, FedPipe::Feed::once, lines + "\xC2\xAC\n"},
  };
  constexpr std::size_t kLimit = std::size_t{16} << 20;
  const auto expected = [](const std::optional<std::string>& text, const std::string& path) {
    return text ? *text : path + ": readFile: invalid argument (invalid byte sequence)";
  };
  for (const auto& row : rows) {
    FedPipe pipe(row.pieces, row.feed);
    EXPECT_EQ(outcomeOf(pipe.path(), kLimit), expected(row.text, pipe.path())) << row.what;
  }
  // An ASCII locale decodes by conversion, which ends at the first byte
  // outside ASCII.
  inLocale("C", [&] {
    FedPipe pipe(std::vector<std::string>{"P = STOP\n", "\xC2\xAC", "P = STOP\n"}, FedPipe::Feed::endless);
    EXPECT_EQ(outcomeOf(pipe.path(), kLimit), expected(std::nullopt, pipe.path()));
  });
}

// The kind before the parentheses is chosen by errno, and the text inside them is the system's own
// message for it.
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
