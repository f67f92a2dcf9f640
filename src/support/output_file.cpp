#include "support/output_file.h"

#include <span>

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <utility>

#include "support/text_file.h"

namespace tarnik::support {
namespace {

namespace fs = std::filesystem;

// What a signal that ends the run cleans up: the hidden file being written
// (known by its identity too, so that a file that replaced ours under the
// same name is left alone), and a file being written in place, which is
// emptied. A thread busy with an output (making its hidden file known, or
// writing a file in place) is the one that handles such a signal.
std::atomic<const char*> inProgressPath{nullptr};
std::atomic<dev_t> inProgressDev{0};
std::atomic<ino_t> inProgressIno{0};
std::atomic<int> inPlaceFd{-1};
std::atomic<pid_t> busyThread{0};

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

// While the hidden file is made and made known, its thread holds signals
// back: one that comes to another thread is passed on to it, and it takes
// them once the file can be removed.
class MakingKnown {
 public:
  MakingKnown() {
    sigset_t all;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &previous_);
    busyThread = ::gettid();
  }
  ~MakingKnown() {
    busyThread = 0;
    ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  MakingKnown(const MakingKnown&) = delete;
  MakingKnown& operator=(const MakingKnown&) = delete;

 private:
  sigset_t previous_;
};

// Where a path leads through symbolic links: the file itself, or a link of
// /proc (as /dev/stdout leads to), which stands for an open file rather
// than for the file its text names.
struct Destination {
  fs::path path;
  bool procLink = false;
};

// Nothing for a chain of links that does not end, which is left to the
// open to report.
std::optional<Destination> destinationOf(const std::string& path) {
  fs::path p = path;
  for (int hop = 0; hop < 40; ++hop) {
    std::error_code notALink;
    const fs::path next = fs::read_symlink(p, notALink);
    if (notALink) return Destination{p};
    const fs::path dir = p.has_parent_path() ? p.parent_path() : fs::path(".");
    struct statfs where;
    if (::statfs(dir.c_str(), &where) == 0 && where.f_type == PROC_SUPER_MAGIC) return Destination{p, true};
    p = p.parent_path() / next;
  }
  return std::nullopt;
}

bool allDigits(std::string_view s) {
  return !s.empty() && s.size() < 10 && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// A descriptor of this process open for writing that a link of /proc names
// (/dev/stdout, /dev/fd/N, /proc/self/fd/N), duplicated; -1 for any other.
int ownDescriptor(const fs::path& link) {
  const std::string name = link.filename().string();
  if (!allDigits(name)) return -1;
  const std::unique_ptr<char, decltype(&std::free)> dir(::realpath(link.parent_path().c_str(), nullptr), &std::free);
  if (!dir) return -1;
  // /proc/<pid>/fd, or the same table seen from a thread: /proc/<pid>/task/<tid>/fd.
  std::string_view d = dir.get();
  const std::string own = "/proc/" + std::to_string(::getpid());
  if (!d.starts_with(own) || !d.ends_with("/fd")) return -1;
  d = d.substr(own.size(), d.size() - own.size() - 3);
  if (!d.empty() && !(d.starts_with("/task/") && allDigits(d.substr(6)))) return -1;
  const int fd = std::stoi(name);
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_PATH) != 0 || (flags & O_ACCMODE) == O_RDONLY) return -1;
  return ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

// Whether a plain open with create would refuse the file `file`, whose
// owner is `owner`, as another user's in a sticky directory that others
// may write (fs.protected_regular).
bool protectedInStickyDirectory(const fs::path& file, uid_t owner) {
  struct stat dir;
  const fs::path parent = file.has_parent_path() ? file.parent_path() : fs::path(".");
  if (::stat(parent.c_str(), &dir) != 0 || (dir.st_mode & S_ISVTX) == 0) return false;
  if (owner == dir.st_uid || owner == ::geteuid()) return false;
  int level = 0;
  std::ifstream("/proc/sys/fs/protected_regular") >> level;
  return (dir.st_mode & S_IWOTH) != 0 ? level >= 1 : (dir.st_mode & S_IWGRP) != 0 && level >= 2;
}

// The errno with which a plain open of `path` for writing, with create,
// would refuse it, found without opening the file for writing; 0 where it
// would not. `file` is the file it leads to, `existing` its status when it
// is there.
int refusal(const std::string& path, const fs::path& file, const struct statx* existing) {
  if (existing == nullptr) {
    // The links on the way, as the kernel follows them.
    const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
    return fd < 0 && errno != ENOENT ? errno : 0;
  }
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return errno;
  if (protectedInStickyDirectory(file, existing->stx_uid)) return EACCES;
  return (existing->stx_attributes & STATX_ATTR_APPEND) != 0 ? EPERM : 0;
}

// A new file beside `file`, hidden and named after it, open for reading
// and writing, or -1 with errno set.
int createBeside(const fs::path& file, mode_t mode, std::string& name) {
  constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::uint64_t r = (std::uint64_t{random()} << 32) | random();
    std::string suffix;
    for (int i = 0; i < 10; ++i, r /= 36) suffix += kDigits[r % 36];
    // Cut so that the name stays within a file system's bound on names.
    std::string hidden = ".";
    hidden.append(file.filename().string(), 0, 200).append(".").append(suffix);
    name = (file.parent_path() / hidden).string();
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// What `read` gives (a list of extended attribute names, or the value of
// one) in a buffer of the size it first asks for; nothing where it fails.
template <class Read>
std::optional<std::string> sized(Read read) {
  for (;;) {
    const ssize_t size = read(nullptr, 0);
    if (size < 0) return std::nullopt;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    const ssize_t got = read(bytes.data(), bytes.size());
    if (got >= 0) {
      bytes.resize(static_cast<std::size_t>(got));
      return bytes;
    }
    if (errno != ERANGE) return std::nullopt;
  }
}

// The names of the extended attributes of the open file `fd`; none where
// the file system keeps none.
std::vector<std::string> attributeNames(int fd) {
  const std::string names =
      sized([&](char* list, std::size_t size) { return ::flistxattr(fd, list, size); }).value_or("");
  std::vector<std::string> out;
  for (std::size_t at = 0; at < names.size();) {
    const std::size_t end = names.find('\0', at);
    out.push_back(names.substr(at, end - at));
    at = end == std::string::npos ? names.size() : end + 1;
  }
  return out;
}

// Gives the open file `to` exactly the extended attributes of the open
// file `from`, its access ACL among them (and none it took from its
// directory's default ACL); false where one cannot be read or given.
bool takeAttributes(int from, int to) {
  const std::vector<std::string> wanted = attributeNames(from);
  for (const std::string& name : attributeNames(to)) {
    if (std::find(wanted.begin(), wanted.end(), name) == wanted.end() && ::fremovexattr(to, name.c_str()) != 0) {
      return false;
    }
  }
  for (const std::string& name : wanted) {
    const std::optional<std::string> value =
        sized([&](char* bytes, std::size_t size) { return ::fgetxattr(from, name.c_str(), bytes, size); });
    if (!value || ::fsetxattr(to, name.c_str(), value->data(), value->size(), 0) != 0) return false;
  }
  return true;
}

// Gives the open file `to` the file flags (chattr's) of the open file
// `from`; false where they cannot be given.
bool takeFlags(int from, int to) {
  int wanted = 0;
  // A file system without flags.
  if (::ioctl(from, FS_IOC_GETFLAGS, &wanted) != 0) return true;
  int own = 0;
  return ::ioctl(to, FS_IOC_GETFLAGS, &own) == 0 && (own == wanted || ::ioctl(to, FS_IOC_SETFLAGS, &wanted) == 0);
}

// Takes a file to be written in place: an exclusive lock (so that runs at
// once write one after the other), then its old text goes. From then on a
// failure or a signal empties it, until releaseInPlace. 0 or the errno of
// the failure.
int takeInPlace(int fd) {
  // Where the file system keeps no locks, the file is written without.
  while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  busyThread = ::gettid();
  inPlaceFd = fd;
  return ::ftruncate(fd, 0) == 0 ? 0 : errno;
}

void releaseInPlace() {
  inPlaceFd = -1;
  busyThread = 0;
}

}  // namespace

namespace {

// An output file opened for writing, in one of four ways:
// - Replace: a regular file (or a new one) is written into a hidden file
//   beside it, which takes its owner, group, extended attributes, flags
//   and mode before any text goes in, and is renamed over it once complete
//   and closed.
// - InPlace: a file that must keep its identity (more names than one, a
//   mount point, something of it the hidden file cannot take) gets its
//   text made in the hidden file too, which is copied into it once
//   complete.
// - Direct: a regular file in a directory where no new file can be made is
//   written directly, once the whole text is there.
// - AsItStands: anything else (a pipe, a device, one of the process's own
//   descriptors) is written as it is.
// Until a hidden file is renamed or copied, it is the one
// removeOutputInProgress removes, and a failure removes it too, so the
// target is whole or as it was; a file written in place is whole or, after
// a failure or a signal during its writing, empty.
class OpenedOutput {
 public:
  explicit OpenedOutput(const std::string& path) : path_(path) {
    const std::optional<Destination> to = destinationOf(path);
    if (to && to->procLink) {
      fd_ = ownDescriptor(to->path);
      if (fd_ >= 0) return;
    } else if (to && to->path.has_filename() && openBeside(to->path)) {
      return;
    }
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) throw IoError(ioErrorText(path, "openFile", errno));
    struct stat st;
    if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) way_ = Way::Direct;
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
      taken_ = true;
      if (const int err = takeInPlace(fd_); err != 0) return err;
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
      if (way_ == Way::Replace && ::rename(temporary_.c_str(), target_.c_str()) != 0) fail("renameFile", errno);
    }
    inProgressPath = nullptr;
    temporary_.clear();
  }

 private:
  enum class Way { Replace, InPlace, Direct, AsItStands };

  // Opens a hidden file for a regular or new target; false where the
  // target is to be written directly.
  bool openBeside(const fs::path& file) {
    struct statx existing;
    const bool exists = ::statx(AT_FDCWD, file.c_str(), 0, STATX_BASIC_STATS, &existing) == 0;
    if (exists ? !S_ISREG(existing.stx_mode) : errno != ENOENT) return false;
    if (const int err = refusal(path_, file, exists ? &existing : nullptr); err != 0) {
      throw IoError(ioErrorText(path_, "openFile", err));
    }
    {
      const MakingKnown beingMade;
      // Until it has the target's owner, group, ACL and mode, a file that
      // is to replace one gives nobody else any access.
      fd_ = createBeside(file, exists ? 0600 : 0666, temporary_);
      if (fd_ < 0) {
        // A full device fails here rather than on a target emptied first.
        if (errno == ENOSPC || errno == EDQUOT) throw IoError(ioErrorText(path_, "openFile", errno));
        temporary_.clear();
        return false;
      }
      ::fstat(fd_, &st_);
      inProgressDev = st_.st_dev;
      inProgressIno = st_.st_ino;
      inProgressPath = temporary_.c_str();
    }
    target_ = file;
    way_ = !exists || takeIdentity(file, existing) ? Way::Replace : Way::InPlace;
    return true;
  }

  // Gives the hidden file what the file it replaces has; false where the
  // file must keep its identity and be written in place.
  bool takeIdentity(const fs::path& file, const struct statx& existing) {
    if (existing.stx_nlink > 1 || (existing.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0) return false;
    if ((existing.stx_uid != st_.st_uid || existing.stx_gid != st_.st_gid) &&
        ::fchown(fd_, existing.stx_uid, existing.stx_gid) != 0) {
      return false;
    }
    // Attributes and flags are read through the file; one that cannot be
    // read is written in place.
    const int from = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (from < 0) return false;
    const bool taken = takeAttributes(from, fd_) && takeFlags(from, fd_);
    ::close(from);
    // The mode last: giving an owner or an ACL can clear set-id bits.
    return taken && ::fchmod(fd_, existing.stx_mode & 07777) == 0;
  }

  // Copies the complete hidden file into the target, under its lock; a
  // failure there leaves the target empty.
  void copyIntoTarget() {
    const int to = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (to < 0) fail("openFile", errno);
    int err = takeInPlace(to);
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
    if (!temporary_.empty()) removeIfOurs(temporary_.c_str(), st_.st_dev, st_.st_ino);
    inProgressPath = nullptr;
  }

  std::string path_;
  // Empty but for a hidden file.
  std::string temporary_;
  fs::path target_;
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

bool removeOutputInProgress(int signal, bool passOn) noexcept {
  const pid_t busy = busyThread.load();
  if (passOn && busy != 0 && busy != ::gettid() && ::tgkill(::getpid(), busy, signal) == 0) return false;
  if (const char* path = inProgressPath.load()) removeIfOurs(path, inProgressDev.load(), inProgressIno.load());
  if (const int fd = inPlaceFd.load(); fd >= 0) {
    const int ignored = ::ftruncate(fd, 0);
    (void)ignored;
  }
  return true;
}

}  // namespace tarnik::support
