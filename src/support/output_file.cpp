#include "support/output_file.h"

#include <span>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <utility>

#include "support/file_identity.h"
#include "support/output_path.h"
#include "support/output_signals.h"
#include "support/text_file.h"

namespace tarnik::support {
namespace {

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

// A new file in `dir` beside `name`, hidden and named after it, open for
// reading and writing; -1 with errno set.
int createBeside(int dir, const std::string& name, mode_t mode, std::string& hidden) {
  constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::uint64_t r = (std::uint64_t{random()} << 32) | random();
    std::string suffix;
    for (int i = 0; i < 10; ++i, r /= 36) suffix += kDigits[r % 36];
    // Cut so that the name stays within a file system's bound on names.
    std::string candidate = ".";
    candidate.append(name, 0, 200).append(".").append(suffix);
    hidden = std::move(candidate);
    const int fd = ::openat(dir, hidden.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Whether the directory holding the target takes new names but lets none
// go (chattr +a): a hidden file made there could not be removed.
bool appendOnly(int dir) {
  struct statx status;
  return ::statx(dir, "", AT_EMPTY_PATH, 0, &status) == 0 && (status.stx_attributes & STATX_ATTR_APPEND) != 0;
}

// Takes an exclusive lock on `fd`, the file `path` leads to, so that runs
// at once write it one after the other. A lock held elsewhere for more
// than a second is said once on standard error; where the file system
// keeps no locks, the file is written without.
void lockFile(int fd, const std::string& path) {
  for (int tries = 0; ::flock(fd, LOCK_EX | LOCK_NB) != 0; ++tries) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return;
    if (tries == 100) {
      const std::string said = path + ": waiting for another process's lock on the file\n";
      std::string bytes;
      try {
        bytes = encodeLocaleText(said, "<stderr>");
      } catch (const IoError&) {
        bytes = said;
      }
      writeAll(2, bytes);
      while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
      }
      return;
    }
    const timespec wait{0, 10000000};
    ::nanosleep(&wait, nullptr);
  }
}

// Takes a file to be written in place, once it is locked: its old text
// goes, and from then on a failure or a signal empties it, until
// releaseInPlace. A signal that ends the run before then leaves the old
// text. 0 or the errno of the failure.
int takeInPlace(int fd, const std::string& path) {
  lockFile(fd, path);
  beginBusy();
  knowFileInPlace(fd);
  return ::ftruncate(fd, 0) == 0 ? 0 : errno;
}

void releaseInPlace() {
  knowFileInPlace(-1);
  endBusy();
}

// The thread is busy with an output for the life of the value.
struct Busy {
  Busy() { beginBusy(); }
  ~Busy() { endBusy(); }
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;
};

// An output file opened for writing, in one of four ways:
// - Replace: a regular file (or a new one) is written into a hidden file
//   beside it, which takes its owner, group, extended attributes, flags
//   and mode before any text goes in, and is renamed over it once complete
//   and closed.
// - InPlace: a file that must keep its identity (more names than one, a
//   mount point, something of it the hidden file cannot take) gets its
//   text made in the hidden file too, which is copied into it once
//   complete.
// - Direct: a regular file in a directory where no new file can be made,
//   or which lets no name go, is written directly, once the whole text is
//   there (a new name there is made then).
// - AsItStands: anything else (a pipe, a device, one of the process's own
//   descriptors) is written as it is.
// The path is resolved once, and every step works through what that
// resolution found. Until a hidden file is renamed or copied, a signal
// removes it, and a failure removes it too, so the target is whole or as
// it was; a file written in place is whole or, after a failure or a signal
// during its writing, empty.
class OpenedOutput {
 public:
  explicit OpenedOutput(const std::string& path) : path_(path), to_(resolveOutputPath(path)) {
    switch (to_.kind) {
      case OutputPath::Kind::New:
      case OutputPath::Kind::Regular:
        openRegular();
        return;
      case OutputPath::Kind::Other:
        if (const int err = refusal(to_); err != 0) fail("openFile", err);
        fd_ = reopen(to_, O_WRONLY);
        if (fd_ < 0) fail("openFile", errno);
        return;
      case OutputPath::Kind::ProcLink:
        fd_ = ownDescriptor(to_);
        if (fd_ >= 0) return;
        [[fallthrough]];
      case OutputPath::Kind::Kernel:
        fd_ = ::openat(to_.dir.get(), to_.name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
        if (fd_ < 0) fail("openFile", errno);
        struct stat st;
        if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) way_ = Way::Direct;
        return;
    }
  }
  OpenedOutput(const OpenedOutput&) = delete;
  OpenedOutput& operator=(const OpenedOutput&) = delete;
  // One neither closed nor failed is incomplete: it goes like a failed one.
  ~OpenedOutput() { giveUp(); }

  // Whether the text may go out piece by piece as it is made, in any
  // thread: only a hidden file can be emptied again, or left unused.
  bool piecewise() const { return !temporary_.empty(); }

  // 0 or the errno of the failure.
  int write(std::string_view bytes) {
    if (way_ == Way::Direct && !taken_) {
      if (fd_ < 0 && (fd_ = createNamed()) < 0) fail("openFile", errno);
      taken_ = true;
      if (const int err = takeInPlace(fd_, path_); err != 0) return err;
    }
    return writeAll(fd_, bytes);
  }

  // Empties the hidden file and writes from its start again; 0 or the
  // errno of the failure. Nothing else has been written yet.
  int empty() {
    if (!piecewise()) return 0;
    if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0) return errno;
    return 0;
  }

  // Leaves the target as it was, or empty where its writing began, and
  // raises the failure of `operation`.
  [[noreturn]] void fail(const char* operation, int err) {
    giveUp();
    throw IoError(ioErrorText(path_, operation, err));
  }

  // close may be the first to report a failed write (for instance on a
  // network file system); the file is then as incomplete as after a write.
  void close() {
    if (way_ == Way::InPlace) {
      copyIntoTarget();
    } else {
      if (way_ == Way::Direct && !taken_) {
        if (const int err = write({}); err != 0) fail("hPutStr", err);
      }
      if (way_ == Way::Direct) releaseInPlace();
      if (::close(std::exchange(fd_, -1)) != 0 && errno != EINTR) fail("hClose", errno);
      if (way_ == Way::Replace &&
          ::renameat(to_.dir.get(), temporary_.c_str(), to_.dir.get(), to_.name.c_str()) != 0) {
        fail("renameFile", errno);
      }
    }
    forgetHiddenFile();
    temporary_.clear();
  }

 private:
  enum class Way { Replace, InPlace, Direct, AsItStands };

  // A regular or new target: a hidden file beside it, or, where none can
  // be made or left, the target written directly.
  void openRegular() {
    const bool exists = to_.kind == OutputPath::Kind::Regular;
    if (exists) {
      if (const int err = refusal(to_); err != 0) fail("openFile", err);
    }
    const bool appending = appendOnly(to_.dir.get());
    if (!appending && openBeside(exists)) return;
    way_ = Way::Direct;
    if (exists) {
      fd_ = reopen(to_, O_WRONLY);
    } else if (!appending) {
      fd_ = createNamed();
    } else {
      // Made when its text is complete, at the first write; refused now
      // where it could not be made.
      if (::faccessat(to_.dir.get(), "", W_OK | X_OK, AT_EACCESS | AT_EMPTY_PATH) != 0) fail("openFile", errno);
      return;
    }
    if (fd_ < 0) fail("openFile", errno);
  }

  // The target's name in its directory, opened for writing and made where
  // it is not there yet (not through a link put there since); -1 with
  // errno set.
  int createNamed() const {
    return ::openat(to_.dir.get(), to_.name.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  }

  // Makes the hidden file and makes it known; false where none can be made
  // in the directory.
  bool openBeside(bool exists) {
    int err = 0;
    {
      // Until it is known, the hidden file's thread takes no signal.
      const SignalsHeld held;
      const Busy busy;
      // Until it has the target's owner, group, ACL and mode, a file that
      // is to replace one gives nobody else any access.
      fd_ = createBeside(to_.dir.get(), to_.name, exists ? 0600 : 0666, temporary_);
      err = errno;
      if (fd_ >= 0) {
        ::fstat(fd_, &st_);
        knowHiddenFile(to_.dir.get(), temporary_.c_str(), st_.st_dev, st_.st_ino);
      }
    }
    if (fd_ < 0) {
      temporary_.clear();
      // A full device fails here rather than on a target emptied first.
      if (err == ENOSPC || err == EDQUOT) fail("openFile", err);
      return false;
    }
    way_ = !exists || takeIdentity(to_, fd_, st_) ? Way::Replace : Way::InPlace;
    return true;
  }

  // Copies the complete hidden file into the target, under its lock; a
  // failure there leaves the target empty.
  void copyIntoTarget() {
    const int to = reopen(to_, O_WRONLY);
    if (to < 0) fail("openFile", errno);
    int err = takeInPlace(to, path_);
    std::unique_ptr<char[]> buffer(new char[1 << 20]);
    for (off_t at = 0; err == 0;) {
      const ssize_t n = ::pread(fd_, buffer.get(), 1 << 20, at);
      if (n == 0) break;
      if (n < 0) {
        if (errno != EINTR) err = errno;
        continue;
      }
      err = writeAll(to, std::string_view(buffer.get(), static_cast<std::size_t>(n)));
      at += n;
    }
    if (err != 0) ::ftruncate(to, 0);
    releaseInPlace();
    if (::close(to) != 0 && errno != EINTR && err == 0) err = errno;
    if (err != 0) fail("hPutStr", err);
    giveUp();
  }

  // Removes the hidden file (before it is forgotten: a handler that runs in
  // between, on another thread, removes it too rather than end the run with
  // it there), or empties a file whose writing began.
  void giveUp() noexcept {
    if (fd_ >= 0 && way_ == Way::Direct && taken_) {
      ::ftruncate(fd_, 0);
      releaseInPlace();
    }
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    if (!temporary_.empty()) removeIfSame(to_.dir.get(), temporary_.c_str(), st_.st_dev, st_.st_ino);
    forgetHiddenFile();
  }

  std::string path_;
  OutputPath to_;
  // Empty but for a hidden file.
  std::string temporary_;
  int fd_ = -1;
  Way way_ = Way::AsItStands;
  // Whether a file written directly has been taken (takeInPlace).
  bool taken_ = false;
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
    if (const int err = out.write(bytes); err != 0) out.fail("hPutStr", err);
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
        if (written) error = out.write("\n");
        if (error == 0) error = out.write(piece);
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
  if (s_->out.piecewise()) s_->writer = std::thread([s = s_.get()] { s->writeInOrder(); });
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
  if (const int err = s.out.write(text); err != 0) s.out.fail("hPutStr", err);
  s.out.close();
}

void writeStandardStream(int fd, std::string_view bytes) {
  if (const int err = writeAll(fd, bytes); err != 0) {
    throw IoError(ioErrorText(fd == 2 ? "<stderr>" : "<stdout>", "hPutStr", err));
  }
}

}  // namespace tarnik::support
