// A pipe that a thread of the test writes into, opened by path like a file.
#pragma once

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tarnik::testing {

class FedPipe {
 public:
  enum class Feed { once, endless };

  // Writes `text` once and then ends the pipe, or writes it over and over
  // for as long as the pipe has a reader.
  FedPipe(std::string text, Feed feed) : FedPipe(std::vector<std::string>{std::move(text)}, feed) {}

  // Writes the pieces in turn, each once the pipe is empty again, so that
  // a read of the reader gets at most one of them (a piece longer than the
  // pipe holds comes in several reads); then ends the pipe, or writes the
  // last piece over and over for as long as the pipe has a reader.
  FedPipe(std::vector<std::string> pieces, Feed feed) : pieces_(std::move(pieces)) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    read_ = fds[0];
    write_ = fds[1];
    writer_ = std::thread([this, feed] {
      // A write after the last reader has gone fails with EPIPE instead of
      // ending the test process.
      sigset_t pipeSignal;
      sigemptyset(&pipeSignal);
      sigaddset(&pipeSignal, SIGPIPE);
      pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
      bool open = true;
      for (std::size_t k = 0; open && k < pieces_.size(); ++k) {
        if (k > 0) waitUntilTaken();
        open = writeAll(pieces_[k]);
      }
      while (open && feed == Feed::endless && !pieces_.empty()) open = writeAll(pieces_.back());
      ::close(write_);
    });
  }

  ~FedPipe() {
    stop_ = true;
    ::close(read_);  // the writer's next write fails, and it stops
    writer_.join();
  }

  FedPipe(const FedPipe&) = delete;
  FedPipe& operator=(const FedPipe&) = delete;

  // A path that opens the pipe's reading end anew.
  std::string path() const { return "/proc/self/fd/" + std::to_string(read_); }

 private:
  bool writeAll(const std::string& text) {
    for (std::size_t done = 0; done < text.size();) {
      const ssize_t n = ::write(write_, text.data() + done, text.size() - done);
      if (n < 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

  // Until the reader has read all that was written, or the pipe is closed.
  void waitUntilTaken() {
    int held = 0;
    while (!stop_ && ::ioctl(write_, FIONREAD, &held) == 0 && held > 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  std::vector<std::string> pieces_;
  std::atomic<bool> stop_{false};
  int read_ = -1;
  int write_ = -1;
  std::thread writer_;
};

}  // namespace tarnik::testing
