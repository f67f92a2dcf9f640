// Sources that are not plain files of a known size, read by the program as
// a user runs it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "driver/run_tarnik.h"
#include "support/text_file.h"

namespace tarnik::testing {
namespace {

namespace fs = std::filesystem;

// Writes `text` into the named pipe at `path` once the program has opened
// it, then ends it; false when no reader came.
bool feedNamedPipe(const fs::path& path, const std::string& text) {
  int fd = -1;
  for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30); fd < 0;) {
    fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && (errno != ENXIO || std::chrono::steady_clock::now() > deadline)) return false;
    if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ::fcntl(fd, F_SETFL, 0);
  bool ok = true;
  for (std::size_t done = 0; ok && done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return ok;
}

// A named pipe that ends gives the outputs its text gives as a file,
// included files found beside it; a run of several steps, each of which
// reads the source, reads it once.
TEST(SourceStream, APipeThatEndsParsesAsAFileWould) {
  std::string spec = "channel a\ninclude \"lib.csp\"\n";
  for (int i = 0; i < 5000; ++i) spec += "P" + std::to_string(i) + " = a -> Q\n";  // more than one read
  const std::vector<std::vector<std::string>> outputs = {
      {"--xmlOut", "out.xml"},
      {"--rename", "--xmlOut", "out.xml", "--prettyOut", "out.csp", "--addUnicode", "uni.csp", "--prologOut", "out.pl"},
  };
  for (const std::vector<std::string>& options : outputs) {
    std::vector<std::string> args = {"translate", "spec.csp"};
    args.insert(args.end(), options.begin(), options.end());
    SCOPED_TRACE(options.size());

    TempDir asFile;
    writeFile(asFile.path() / "spec.csp", spec);
    writeFile(asFile.path() / "lib.csp", "Q = STOP\n");
    const RunResult fromFile = runTarnik(args, asFile.path());
    ASSERT_EQ(fromFile.status, 0) << fromFile.err;

    TempDir asPipe;
    ASSERT_EQ(::mkfifo((asPipe.path() / "spec.csp").c_str(), 0600), 0);
    writeFile(asPipe.path() / "lib.csp", "Q = STOP\n");
    const Running run = startTarnik(args, asPipe.path());
    EXPECT_TRUE(feedNamedPipe(asPipe.path() / "spec.csp", spec));
    const RunResult fromPipe = waitTarnik(run);
    EXPECT_EQ(fromPipe.status, 0);
    EXPECT_EQ(fromPipe.err, "");
    for (const char* out : {"out.xml", "out.csp", "uni.csp", "out.pl"}) {
      if (!fs::exists(asFile.path() / out)) continue;
      EXPECT_EQ(readFile(asPipe.path() / out), readFile(asFile.path() / out)) << out;
    }
  }
}

// A file whose size is over the limit is refused before it is read, with
// the lexical error of a text too large.
TEST(SourceStream, AFileOverTheLimitIsALexicalError) {
  TempDir dir;
  const std::vector<std::string> args = {"translate", "big.csp", "--xmlOut", "out.xml"};
  std::ofstream(dir.path() / "big.csp").close();
  fs::resize_file(dir.path() / "big.csp", support::kMaxSourceBytes + 1);
  const RunResult over = runTarnik(args, dir.path());
  EXPECT_EQ(over.status, 1);
  EXPECT_EQ(over.err, "lexError\nLine: 1 Col: 1\nInput too large: big.csp\n");
  EXPECT_FALSE(fs::exists(dir.path() / "out.xml"));
}

}  // namespace
}  // namespace tarnik::testing
