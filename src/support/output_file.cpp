#include "support/output_file.h"

#include <span>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "support/text_file.h"

namespace tarnik::support {
namespace {

// The file being written, for removeOutputInProgress. Set only between a
// successful open and the end of the write; the identity guards against
// removing a file that replaced ours under the same name.
std::atomic<const char*> inProgressPath{nullptr};
std::atomic<dev_t> inProgressDev{0};
std::atomic<ino_t> inProgressIno{0};

// Unlinks `path` only when it is still the regular file we opened: never a
// device such as /dev/full, a symbolic link or a file put there since.
void removeIfOurs(const char* path, dev_t dev, ino_t ino) noexcept {
  struct stat st;
  if (::lstat(path, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == dev && st.st_ino == ino) {
    ::unlink(path);
  }
}

// Writes all bytes, resuming after partial writes and interrupted calls.
// Returns 0 or the errno of the failure.
int writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

}  // namespace

namespace {

// An output file opened for writing: while it is open, a regular file is
// the one removeOutputInProgress removes, and a failure removes it too.
// Opened as `Emptied::Later`, an existing file keeps its text until
// empty() is called.
class OpenedOutput {
 public:
  enum class Emptied { AtOpen, Later };
  explicit OpenedOutput(const std::string& path, Emptied emptied = Emptied::AtOpen) : path_(path) {
    const int truncate = emptied == Emptied::AtOpen ? O_TRUNC : 0;
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | truncate | O_CLOEXEC, 0666);
    if (fd_ < 0) throw IoError(ioErrorText(path, "openFile", errno));
    regular_ = ::fstat(fd_, &st_) == 0 && S_ISREG(st_.st_mode);
    if (regular_) {
      inProgressDev = st_.st_dev;
      inProgressIno = st_.st_ino;
      inProgressPath = path_.c_str();
    }
  }
  OpenedOutput(const OpenedOutput&) = delete;
  OpenedOutput& operator=(const OpenedOutput&) = delete;
  // One neither closed nor failed is incomplete: it goes like a failed one.
  ~OpenedOutput() {
    if (fd_ < 0) return;
    ::close(fd_);
    forget();
  }

  int fd() const { return fd_; }
  bool regular() const { return regular_; }

  // Empties a regular file and writes from its start again; 0 or the
  // errno of the failure.
  int empty() {
    if (!regular_) return 0;
    if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0) return errno;
    return 0;
  }

  // Removes the file and raises the failure of `operation`.
  [[noreturn]] void fail(const char* operation, int err) {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    forget();
    throw IoError(ioErrorText(path_, operation, err));
  }

  // close may be the first to report a failed write (for instance on a
  // network file system); the file is then as incomplete as after a write.
  void close() {
    if (::close(std::exchange(fd_, -1)) != 0 && errno != EINTR) fail("hClose", errno);
    inProgressPath = nullptr;
  }

 private:
  void forget() noexcept {
    inProgressPath = nullptr;
    if (regular_) removeIfOurs(path_.c_str(), st_.st_dev, st_.st_ino);
  }

  std::string path_;
  int fd_ = -1;
  bool regular_ = false;
  struct stat st_{};
};

// The file holding `pieces` one after the other.
void writePieces(const std::string& path, std::span<const std::string_view> pieces, OutputEncoding encoding) {
  // Converted only where the locale's encoding is not UTF-8: an output can be
  // far larger than its input, and a copy of it is not free. The pieces are
  // converted as one text, as an encoding may carry a state across them.
  std::string converted;
  std::string_view joined;
  if (encoding == OutputEncoding::Locale && !localeIsUtf8()) {
    std::string text;
    for (std::string_view p : pieces) text.append(p);
    converted = encodeLocaleText(text, path);
    joined = converted;
    pieces = std::span<const std::string_view>(&joined, 1);
  }

  OpenedOutput out(path);
  for (std::string_view bytes : pieces) {
    if (const int err = writeAll(out.fd(), bytes); err != 0) out.fail("hPutStr", err);
  }
  out.close();
}

}  // namespace

void writeOutputFile(const std::string& path, std::string_view utf8Text, OutputEncoding encoding) {
  writePieces(path, std::span<const std::string_view>(&utf8Text, 1), encoding);
}

void writeOutputLines(const std::string& path, const std::vector<std::string>& texts, OutputEncoding encoding) {
  std::vector<std::string_view> pieces;
  for (const std::string& t : texts) {
    if (!pieces.empty()) pieces.push_back("\n");
    pieces.push_back(t);
  }
  writePieces(path, pieces, encoding);
}

struct StreamedOutput::State {
  explicit State(const std::string& path) : out(path, OpenedOutput::Emptied::Later) {}

  // Writes the pieces in order as they are filled, until every piece added
  // before `closing` is written or the output is given up. The file is
  // emptied here first: freeing the pages of a long text written before
  // takes milliseconds, which the pieces being made meanwhile hide.
  void writeInOrder() {
    error = out.empty();
    std::size_t next = 0;
    for (;;) {
      std::string piece;
      {
        std::unique_lock lock(mutex);
        ready.wait(lock, [&] { return stopped || (next < pieces.size() && pieces[next].filled) || (closing && next == pieces.size()); });
        if (stopped || next == pieces.size()) return;
        piece = std::move(pieces[next].text);
        ++next;
      }
      if (error == 0 && !piece.empty()) {
        if (written) error = writeAll(out.fd(), "\n");
        if (error == 0) error = writeAll(out.fd(), piece);
        written = true;
      }
    }
  }

  // Stops the writer; the pieces not yet written stay unwritten.
  void stop() {
    {
      std::lock_guard lock(mutex);
      stopped = true;
    }
    ready.notify_all();
    if (writer.joinable()) writer.join();
  }

  struct Piece {
    std::string text;
    bool filled = false;
  };

  OpenedOutput out;
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<Piece> pieces;
  bool closing = false;
  bool stopped = false;
  // The writer's alone until it is joined.
  int error = 0;
  bool written = false;
  std::thread writer;
};

StreamedOutput::StreamedOutput(const std::string& path) : s_(std::make_unique<State>(path)) {
  // Only a regular file can be emptied again if the text is given up; any
  // other file gets its pieces at the end.
  if (s_->out.regular()) s_->writer = std::thread([s = s_.get()] { s->writeInOrder(); });
}

StreamedOutput::~StreamedOutput() {
  if (s_) s_->stop();
}

std::size_t StreamedOutput::add(std::size_t n) {
  std::lock_guard lock(s_->mutex);
  const std::size_t first = s_->pieces.size();
  s_->pieces.resize(first + n);
  return first;
}

void StreamedOutput::fill(std::size_t i, std::string text) {
  {
    std::lock_guard lock(s_->mutex);
    s_->pieces[i].text = std::move(text);
    s_->pieces[i].filled = true;
  }
  s_->ready.notify_all();
}

void StreamedOutput::finish() {
  State& s = *s_;
  {
    std::lock_guard lock(s.mutex);
    s.closing = true;
  }
  s.ready.notify_all();
  if (s.writer.joinable()) {
    s.writer.join();
  } else {
    s.writeInOrder();
  }
  if (s.error != 0) s.out.fail("hPutStr", s.error);
  s.out.close();
}

void StreamedOutput::replaceAll(std::string_view text) {
  State& s = *s_;
  s.stop();
  if (const int err = s.out.empty(); err != 0) s.out.fail("hPutStr", err);
  if (const int err = writeAll(s.out.fd(), text); err != 0) s.out.fail("hPutStr", err);
  s.out.close();
}

void writeStandardStream(int fd, std::string_view bytes) {
  if (const int err = writeAll(fd, bytes); err != 0) {
    throw IoError(ioErrorText(fd == 2 ? "<stderr>" : "<stdout>", "hPutStr", err));
  }
}

void removeOutputInProgress() noexcept {
  if (const char* path = inProgressPath.load()) removeIfOurs(path, inProgressDev.load(), inProgressIno.load());
}

}  // namespace tarnik::support
