#include "support/output_path.h"

#include <limits.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string_view>
#include <vector>

#include "support/text_file.h"

namespace tarnik::support {

void Fd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

namespace {

// The most symbolic links one resolution follows, as in the kernel.
constexpr int kMaxLinks = 40;

int kernelSetting(const char* name) {
  int level = 0;
  std::ifstream(std::string("/proc/sys/fs/") + name) >> level;
  return level;
}

Fd openPath(int dir, const char* name, int flags) { return Fd(::openat(dir, name, flags | O_PATH | O_CLOEXEC)); }

// Puts the names of `text` in front of those `ahead` holds (the next one
// last), "." and ".." among them; whether `text` ends in a slash.
bool putAhead(std::string_view text, std::vector<std::string>& ahead) {
  std::vector<std::string> names;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('/', at), text.size());
    if (end > at) names.emplace_back(text.substr(at, end - at));
    at = end + 1;
  }
  ahead.insert(ahead.end(), names.rbegin(), names.rend());
  return text.ends_with('/');
}

bool onProc(int dir) {
  struct statfs where;
  return ::fstatfs(dir, &where) == 0 && where.f_type == PROC_SUPER_MAGIC;
}

// Whether the kernel follows the link `link` in the directory `dir`: in a
// sticky directory that others may write, with fs.protected_symlinks on,
// only a link of the directory's owner or of the user.
bool mayFollow(int dir, const struct statx& link) {
  struct stat d;
  if (::fstat(dir, &d) != 0 || (d.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH)) return true;
  if (link.stx_uid == d.st_uid || link.stx_uid == ::geteuid()) return true;
  return kernelSetting("protected_symlinks") == 0;
}

bool allDigits(std::string_view s) {
  return !s.empty() && s.size() < 10 && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// Whether a plain open with create would refuse the existing file of `to`
// as another user's in a sticky directory that others may write.
bool protectedInStickyDirectory(const OutputPath& to) {
  struct stat dir;
  if (::fstat(to.dir.get(), &dir) != 0 || (dir.st_mode & S_ISVTX) == 0) return false;
  const uid_t owner = to.status.stx_uid;
  if (owner == dir.st_uid || owner == ::geteuid()) return false;
  const char* setting = S_ISREG(to.status.stx_mode)    ? "protected_regular"
                        : S_ISFIFO(to.status.stx_mode) ? "protected_fifos"
                                                       : nullptr;
  if (setting == nullptr) return false;
  const int level = kernelSetting(setting);
  return (dir.st_mode & S_IWOTH) != 0 ? level >= 1 : (dir.st_mode & S_IWGRP) != 0 && level >= 2;
}

}  // namespace

OutputPath resolveOutputPath(const std::string& path) {
  const auto refused = [&](int err) { return IoError(ioErrorText(path, "openFile", err)); };
  if (path.empty()) throw refused(ENOENT);
  if (path.size() >= PATH_MAX) throw refused(ENAMETOOLONG);
  OutputPath to;
  const auto startAt = [&](std::string_view text) {
    to.dir = Fd(::open(text.starts_with('/') ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!to.dir) throw refused(errno);
  };
  startAt(path);
  std::vector<std::string> ahead;
  // Whether the last name must be a directory (the path ends in a slash).
  bool directory = putAhead(path, ahead);
  for (int links = 0;;) {
    if (ahead.empty()) ahead.emplace_back(".");
    std::string name = std::move(ahead.back());
    ahead.pop_back();
    const bool last = ahead.empty();
    if (last && (directory || name == "." || name == "..")) {
      to.kind = OutputPath::Kind::Kernel;
      to.name = directory ? name + "/" : name;
      return to;
    }
    if (name == ".") continue;
    Fd at = openPath(to.dir.get(), name.c_str(), name == ".." ? O_DIRECTORY : O_NOFOLLOW);
    if (!at) {
      if (errno == ENOENT && last) {
        to.name = std::move(name);
        return to;
      }
      throw refused(errno);
    }
    struct statx status;
    if (::statx(at.get(), "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &status) != 0) throw refused(errno);
    if (S_ISLNK(status.stx_mode) && onProc(to.dir.get())) {
      // A link of /proc names an open file, not a path: the kernel takes it.
      if (last) {
        to.kind = OutputPath::Kind::ProcLink;
        to.name = std::move(name);
        return to;
      }
      at = openPath(to.dir.get(), name.c_str(), O_DIRECTORY);
      if (!at) throw refused(errno);
    } else if (S_ISLNK(status.stx_mode)) {
      if (++links > kMaxLinks) throw refused(ELOOP);
      if (!mayFollow(to.dir.get(), status)) throw refused(EACCES);
      std::string text(PATH_MAX, '\0');
      const ssize_t n = ::readlinkat(at.get(), "", text.data(), text.size());
      if (n < 0) throw refused(errno);
      text.resize(static_cast<std::size_t>(n));
      if (text.empty()) throw refused(ENOENT);
      if (text.starts_with('/')) startAt(text);
      const bool slash = putAhead(text, ahead);
      if (last) directory = slash;
      continue;
    } else if (last) {
      to.kind = S_ISREG(status.stx_mode) ? OutputPath::Kind::Regular : OutputPath::Kind::Other;
      to.name = std::move(name);
      to.file = std::move(at);
      to.status = status;
      return to;
    } else if (!S_ISDIR(status.stx_mode)) {
      throw refused(ENOTDIR);
    }
    to.dir = std::move(at);
  }
}

int reopen(const OutputPath& to, int flags) {
  const std::string self = "/proc/self/fd/" + std::to_string(to.file.get());
  const int fd = ::open(self.c_str(), flags | O_CLOEXEC);
  if (fd >= 0 || errno != ENOENT) return fd;
  if (::access("/proc/self/fd", F_OK) == 0) {
    errno = ENOENT;
    return -1;
  }
  // Without /proc: by its name, and only while it is still the same file.
  Fd byName(::openat(to.dir.get(), to.name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC));
  struct stat st;
  if (byName && (::fstat(byName.get(), &st) != 0 || st.st_ino != to.status.stx_ino ||
                 major(st.st_dev) != to.status.stx_dev_major || minor(st.st_dev) != to.status.stx_dev_minor)) {
    errno = ENOENT;
    return -1;
  }
  return byName.release();
}

int refusal(const OutputPath& to) {
  if (!S_ISREG(to.status.stx_mode)) return protectedInStickyDirectory(to) ? EACCES : 0;
  if (::faccessat(to.file.get(), "", W_OK, AT_EACCESS | AT_EMPTY_PATH) != 0) return errno;
  if (protectedInStickyDirectory(to)) return EACCES;
  return (to.status.stx_attributes & STATX_ATTR_APPEND) != 0 ? EPERM : 0;
}

int ownDescriptor(const OutputPath& to) {
  if (!allDigits(to.name)) return -1;
  // The directory's name as the kernel has it: /proc/<pid>/fd, or the same
  // table seen from a thread, /proc/<pid>/task/<tid>/fd.
  char dir[PATH_MAX];
  const std::string self = "/proc/self/fd/" + std::to_string(to.dir.get());
  const ssize_t n = ::readlink(self.c_str(), dir, sizeof dir);
  if (n <= 0) return -1;
  std::string_view d(dir, static_cast<std::size_t>(n));
  const std::string own = "/proc/" + std::to_string(::getpid());
  if (!d.starts_with(own) || !d.ends_with("/fd")) return -1;
  d = d.substr(own.size(), d.size() - own.size() - 3);
  if (!d.empty() && !(d.starts_with("/task/") && allDigits(d.substr(6)))) return -1;
  const int fd = std::stoi(to.name);
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_PATH) != 0 || (flags & O_ACCMODE) == O_RDONLY) return -1;
  return ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

}  // namespace tarnik::support
