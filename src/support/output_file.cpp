#include "support/output_file.h"

#include <span>

#include <fcntl.h>
#include <linux/magic.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <utility>

#include "support/text_file.h"

namespace tarnik::support {
namespace {

namespace fs = std::filesystem;

// The temporary file being written, for removeOutputInProgress. Set only
// while the file is ours; the identity guards against removing a file that
// replaced ours under the same name.
std::atomic<const char*> inProgressPath{nullptr};
std::atomic<dev_t> inProgressDev{0};
std::atomic<ino_t> inProgressIno{0};

// Unlinks `path` only when it is still the regular file we made.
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

// While a temporary file is made and made known to removeOutputInProgress,
// a signal that ends the run waits: its handler can run on any thread (most
// often the process's first, which waits for the front end), so it leaves
// the signal here, and the thread that makes the file raises it again once
// the file can be removed.
std::atomic<bool> making{false};
std::atomic<int> waiting{0};

class Making {
 public:
  Making() { making = true; }
  ~Making() {
    making = false;
    if (const int signal = waiting.exchange(0)) ::raise(signal);
  }
  Making(const Making&) = delete;
  Making& operator=(const Making&) = delete;
};

// The file that `path` leads to through symbolic links, or nothing where
// the output is to be written directly: a link of /proc (as /dev/stdout
// leads to) stands for an open file, not for the file its text names, and
// a chain of links that does not end is left to the open to report.
std::optional<fs::path> linkedFile(const std::string& path) {
  fs::path p = path;
  for (int hop = 0; hop < 40; ++hop) {
    std::error_code notALink;
    const fs::path next = fs::read_symlink(p, notALink);
    if (notALink) return p;
    const fs::path dir = p.has_parent_path() ? p.parent_path() : fs::path(".");
    struct statfs where;
    if (::statfs(dir.c_str(), &where) == 0 && where.f_type == PROC_SUPER_MAGIC) return std::nullopt;
    p = p.parent_path() / next;
  }
  return std::nullopt;
}

// A new file beside `file`, hidden and named after it, created as a plain
// create would (the umask and the directory's default permissions apply),
// or -1 with errno set.
int createBeside(const fs::path& file, std::string& name) {
  constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::uint64_t r = (std::uint64_t{random()} << 32) | random();
    std::string suffix;
    for (int i = 0; i < 10; ++i, r /= 36) suffix += kDigits[r % 36];
    // Cut so that the name stays within a file system's bound on names.
    name = (file.parent_path() / ("." + file.filename().string().substr(0, 200) + "." + suffix)).string();
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Gives the file open as `fd`, whose status is `own`, the owner and
// permissions of `existing`, which it is to replace; false where it cannot
// be (a file of another user in a directory the user may write).
bool takeOwnerAndMode(int fd, const struct stat& own, const struct stat& existing) {
  if ((existing.st_uid != own.st_uid || existing.st_gid != own.st_gid) &&
      ::fchown(fd, existing.st_uid, existing.st_gid) != 0) {
    return false;
  }
  return ::fchmod(fd, existing.st_mode & 07777) == 0;
}

}  // namespace

namespace {

// An output file opened for writing. A regular file (or a new one) is
// written into a temporary file beside it, which replaces it once complete
// and closed; until then that temporary file is the one
// removeOutputInProgress removes, and a failure removes it too, so the
// output is whole or as it was. Anything else (a pipe, a device, a file
// given as one of /proc's links), and a file in a directory where no new
// file can be made, is written directly.
class OpenedOutput {
 public:
  explicit OpenedOutput(const std::string& path) : path_(path) {
    if (!openBeside()) {
      fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
      if (fd_ < 0) throw IoError(ioErrorText(path, "openFile", errno));
      regular_ = ::fstat(fd_, &st_) == 0 && S_ISREG(st_.st_mode);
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

  // Removes the temporary file and raises the failure of `operation`.
  [[noreturn]] void fail(const char* operation, int err) {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    forget();
    throw IoError(ioErrorText(path_, operation, err));
  }

  // close may be the first to report a failed write (for instance on a
  // network file system); the file is then as incomplete as after a write.
  void close() {
    if (::close(std::exchange(fd_, -1)) != 0 && errno != EINTR) fail("hClose", errno);
    if (!temporary_.empty() && ::rename(temporary_.c_str(), target_.c_str()) != 0) fail("renameFile", errno);
    inProgressPath = nullptr;
  }

 private:
  // Opens a temporary file for a regular or new target; false where the
  // target is to be written directly.
  bool openBeside() {
    const std::optional<fs::path> file = linkedFile(path_);
    if (!file || !file->has_filename()) return false;
    struct stat existing;
    const bool exists = ::stat(file->c_str(), &existing) == 0;
    if (exists ? !S_ISREG(existing.st_mode) : errno != ENOENT) return false;
    if (exists) {
      // A file the user may not write is refused, though its directory
      // would let it be replaced.
      const int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd < 0) throw IoError(ioErrorText(path_, "openFile", errno));
      ::close(fd);
    }
    const Making beingMade;
    fd_ = createBeside(*file, temporary_);
    if (fd_ < 0) {
      // A full device fails here rather than on a target emptied first.
      if (errno == ENOSPC || errno == EDQUOT) throw IoError(ioErrorText(path_, "openFile", errno));
      temporary_.clear();
      return false;
    }
    if (::fstat(fd_, &st_) != 0 || (exists && !takeOwnerAndMode(fd_, st_, existing))) {
      ::close(std::exchange(fd_, -1));
      ::unlink(temporary_.c_str());
      temporary_.clear();
      return false;
    }
    target_ = *file;
    regular_ = true;
    inProgressDev = st_.st_dev;
    inProgressIno = st_.st_ino;
    inProgressPath = temporary_.c_str();
    return true;
  }

  // Removed before it is forgotten: a handler that runs in between, on
  // another thread, removes it too rather than end the run with it there.
  void forget() noexcept {
    if (!temporary_.empty()) removeIfOurs(temporary_.c_str(), st_.st_dev, st_.st_ino);
    inProgressPath = nullptr;
  }

  std::string path_;
  // Empty when the target is written directly.
  std::string temporary_;
  fs::path target_;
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
  explicit State(const std::string& path) : out(path) {}

  // Writes the pieces in order as they are filled, until every piece added
  // before `closing` is written or the output is given up.
  void writeInOrder() {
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

bool removeOutputInProgress(int signal) noexcept {
  waiting = signal;
  if (making) return false;
  // Taken already by the thread that made the file, which raises it again.
  if (waiting.exchange(0) == 0) return false;
  if (const char* path = inProgressPath.load()) removeIfOurs(path, inProgressDev.load(), inProgressIno.load());
  return true;
}

}  // namespace tarnik::support
