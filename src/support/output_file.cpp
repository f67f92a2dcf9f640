#include "support/output_file.h"

#include <span>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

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

  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw IoError(ioErrorText(path, "openFile", errno));

  struct stat st{};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (regular) {
    inProgressDev = st.st_dev;
    inProgressIno = st.st_ino;
    inProgressPath = path.c_str();
  }
  auto fail = [&](const char* operation, int err) {
    inProgressPath = nullptr;
    if (regular) removeIfOurs(path.c_str(), st.st_dev, st.st_ino);
    throw IoError(ioErrorText(path, operation, err));
  };

  for (std::string_view bytes : pieces) {
    if (const int err = writeAll(fd, bytes); err != 0) {
      ::close(fd);
      fail("hPutStr", err);
    }
  }
  // close may be the first to report a failed write (for instance on a
  // network file system); the file is then as incomplete as after a write.
  if (::close(fd) != 0 && errno != EINTR) fail("hClose", errno);
  inProgressPath = nullptr;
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

void writeStandardStream(int fd, std::string_view bytes) {
  if (const int err = writeAll(fd, bytes); err != 0) {
    throw IoError(ioErrorText(fd == 2 ? "<stderr>" : "<stdout>", "hPutStr", err));
  }
}

void removeOutputInProgress() noexcept {
  if (const char* path = inProgressPath.load()) removeIfOurs(path, inProgressDev.load(), inProgressIno.load());
}

}  // namespace tarnik::support
