// An interrupt from the terminal while tarnik waits for its source file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "driver/run_tarnik.h"

namespace tarnik::testing {
namespace {

namespace fs = std::filesystem;

TEST(Interrupt, IsReportedAndEndsWithStatusOne) {
  TempDir dir;
  const fs::path fifo = dir.path() / "spec.csp";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const Running run = startTarnik({"translate", "spec.csp", "--addUnicode", "out.csp"}, dir.path());

  // Once the writing end opens, tarnik has opened the source and blocks
  // reading it: its mode runs, so the interrupt report is in place.
  int writer = -1;
  for (int i = 0; i < 1000 && writer < 0; ++i) {
    writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_GE(writer, 0) << "tarnik never opened its source";
  ::kill(run.pid, SIGINT);
  const RunResult r = waitTarnik(run);
  ::close(writer);

  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "AsyncException (Pressing CRTL-C ?)\nuser interrupt\n");
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(fs::exists(dir.path() / "out.csp"));
}

}  // namespace
}  // namespace tarnik::testing
