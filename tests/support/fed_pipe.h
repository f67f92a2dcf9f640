// A pipe that a thread of the test writes into, opened by path like a file.
#pragma once

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <thread>

namespace tarnik::testing {

class FedPipe {
 public:
  enum class Feed { once, endless };

  // Writes `text` once and then ends the pipe, or writes it over and over
  // for as long as the pipe has a reader.
  FedPipe(std::string text, Feed feed) : text_(std::move(text)) {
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
      do {
        if (!writeAll()) break;
      } while (feed == Feed::endless);
      ::close(write_);
    });
  }

  ~FedPipe() {
    ::close(read_);  // the writer's next write fails, and it stops
    writer_.join();
  }

  FedPipe(const FedPipe&) = delete;
  FedPipe& operator=(const FedPipe&) = delete;

  // A path that opens the pipe's reading end anew.
  std::string path() const { return "/proc/self/fd/" + std::to_string(read_); }

 private:
  bool writeAll() {
    for (std::size_t done = 0; done < text_.size();) {
      const ssize_t n = ::write(write_, text_.data() + done, text_.size() - done);
      if (n < 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

  std::string text_;
  int read_ = -1;
  int write_ = -1;
  std::thread writer_;
};

}  // namespace tarnik::testing
