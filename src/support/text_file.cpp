#include "support/text_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/unicode.h"

namespace tarnik::support {

namespace {

std::string_view errorKind(int errnum) {
  switch (errnum) {
    case ENOENT:
    case ENOTDIR:
    case ENXIO:
      return "does not exist";
    case EACCES:
    case EPERM:
    case EROFS:
      return "permission denied";
    case EEXIST:
      return "already exists";
    case EBUSY:
    case ETXTBSY:
      return "resource busy";
    case ENOSPC:
    case EDQUOT:
    case EMFILE:
    case ENFILE:
    case ENOMEM:
      return "resource exhausted";
    case EISDIR:
      return "inappropriate type";
    case EINVAL:
    case ELOOP:
    case ENAMETOOLONG:
    case EILSEQ:
      return "invalid argument";
    default:
      return "failed";
  }
}

std::string report(std::string_view path, std::string_view operation, std::string_view kind,
                   std::string_view detail) {
  std::string s;
  s.append(path).append(": ").append(operation).append(": ").append(kind);
  if (!detail.empty()) s.append(" (").append(detail).append(")");
  return s;
}

}  // namespace

bool localeIsUtf8() {
  const char* cs = nl_langinfo(CODESET);
  return cs != nullptr && (strcasecmp(cs, "UTF-8") == 0 || strcasecmp(cs, "UTF8") == 0);
}

namespace {

class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Iconv() {
    if (ok()) iconv_close(cd_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // False when the input holds a sequence that cannot be converted.
  bool convert(std::string_view in, std::string& out) {
    out.clear();
    out.resize(in.size() + in.size() / 2 + 16);
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    std::size_t used = 0;
    for (;;) {
      char* dst = out.data() + used;
      std::size_t dstLeft = out.size() - used;
      std::size_t rc = srcLeft == 0 ? iconv(cd_, nullptr, nullptr, &dst, &dstLeft)
                                    : iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
      used = out.size() - dstLeft;
      if (rc != static_cast<std::size_t>(-1)) {
        if (srcLeft == 0) break;
        continue;
      }
      if (errno == E2BIG) {
        out.resize(out.size() * 2);
        continue;
      }
      return false;  // EILSEQ, or EINVAL for a sequence cut off at the end
    }
    out.resize(used);
    return true;
  }

 private:
  iconv_t cd_;
};

std::string convertOrThrow(std::string_view text, const char* to, const char* from,
                           std::string_view path, std::string_view operation,
                           std::string_view badInput) {
  Iconv cv(to, from);
  if (!cv.ok()) {
    throw IoError(report(path, operation, "unsupported operation",
                         std::string("no conversion from ") + from + " to " + to));
  }
  std::string out;
  if (!cv.convert(text, out)) throw IoError(report(path, operation, "invalid argument", badInput));
  return out;
}

}  // namespace

std::string ioErrorText(std::string_view path, std::string_view operation, int errnum) {
  return report(path, operation, errorKind(errnum), std::strerror(errnum));
}

std::string readTextFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw IoError(ioErrorText(path, "openFile", errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    throw IoError(report(path, "openFile", "inappropriate type", "is a directory"));
  }
  std::string bytes;
  if (S_ISREG(st.st_mode) && st.st_size > 0) bytes.reserve(static_cast<std::size_t>(st.st_size));
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw IoError(ioErrorText(path, "readFile", errno));
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
  }
  return decodeLocaleText(bytes, path);
}

std::string decodeLocaleText(std::string_view bytes, std::string_view path) {
  if (localeIsUtf8()) {
    if (!isValidUtf8(bytes)) {
      throw IoError(report(path, "readFile", "invalid argument", "invalid byte sequence"));
    }
    return std::string(bytes);
  }
  return convertOrThrow(bytes, "UTF-8", nl_langinfo(CODESET), path, "readFile",
                        "invalid byte sequence");
}

std::string encodeLocaleText(std::string_view utf8, std::string_view path) {
  if (localeIsUtf8()) return std::string(utf8);
  return convertOrThrow(utf8, nl_langinfo(CODESET), "UTF-8", path, "writeFile",
                        "invalid character");
}

}  // namespace tarnik::support
