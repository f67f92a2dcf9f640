#include "support/file_identity.h"

#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

namespace tarnik::support {
namespace {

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

}  // namespace

bool takeIdentity(const OutputPath& old, int to, const struct stat& own) {
  const struct statx& was = old.status;
  if (was.stx_nlink > 1 || (was.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0) return false;
  if ((was.stx_uid != own.st_uid || was.stx_gid != own.st_gid) && ::fchown(to, was.stx_uid, was.stx_gid) != 0) {
    return false;
  }
  // Attributes and flags are read through the file; one that cannot be
  // read is written in place.
  const Fd from(reopen(old, O_RDONLY | O_NONBLOCK | O_NOCTTY));
  if (!from || !takeAttributes(from.get(), to) || !takeFlags(from.get(), to)) return false;
  // The mode last: giving an owner or an ACL can clear set-id bits.
  return ::fchmod(to, was.stx_mode & 07777) == 0;
}

}  // namespace tarnik::support
