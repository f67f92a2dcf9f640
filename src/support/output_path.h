// Where the path of an output file leads, found once: the later steps of
// writing the file work through the descriptors found here, never through
// the path's text again, so that a name changed meanwhile cannot send the
// output elsewhere.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <string>
#include <utility>

namespace tarnik::support {

// A file descriptor, closed with the value; -1 for none.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    reset(std::exchange(other.fd_, -1));
    return *this;
  }
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void reset(int fd = -1);
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

// The end of one resolution of an output path, as the kernel resolves it
// for an open with create: each symbolic link followed by the kernel's
// rules (fs.protected_symlinks), and /proc's links, which stand for open
// files, left to the kernel.
struct OutputPath {
  enum class Kind {
    New,       // no file of `name` in `dir` yet
    Regular,   // `file` is a regular file
    Other,     // `file` is a pipe, a device, a directory or a socket
    ProcLink,  // `name` is a link of /proc in `dir`
    Kernel,    // the last step, `name` ("x/", ".", ".."), is the kernel's
  };
  Kind kind = Kind::New;
  Fd dir;            // the directory holding the last name, opened O_PATH
  std::string name;  // that name in it
  Fd file;           // the file reached, opened O_PATH (Regular, Other)
  struct statx status {};  // of `file`
};

// Resolves `path`. Raises IoError "<path>: openFile: ..." where a plain
// open would fail on the way (a missing directory, a link the kernel
// would not follow, a loop, a name too long).
OutputPath resolveOutputPath(const std::string& path);

// The file `to` reached, opened anew with `flags`: the same file, whatever
// its name leads to now; -1 with errno set.
int reopen(const OutputPath& to, int flags);

// The errno with which a plain open for writing, with create, would refuse
// the existing file `to` reached and that opening it again would not give
// (its permissions, checked without opening a regular file for writing;
// another user's file in a sticky directory that others may write, under
// fs.protected_regular and fs.protected_fifos; an append-only file); 0
// where there is none.
int refusal(const OutputPath& to);

// For a link of /proc that names a descriptor of this process open for
// writing (/dev/stdout, /dev/fd/N, /proc/self/fd/N), a duplicate of that
// descriptor; -1 for any other.
int ownDescriptor(const OutputPath& to);

}  // namespace tarnik::support
