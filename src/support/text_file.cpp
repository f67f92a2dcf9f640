#include "support/text_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "support/fatal.h"
#include "support/prefault.h"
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

  // Converts the whole sequences of `in`, handing the output to `out` a
  // piece at a time. Returns how many bytes at the end of `in` begin a
  // sequence that it cuts off, or nullopt when `in` holds a sequence that
  // cannot be converted.
  template <class Out>
  std::optional<std::size_t> convert(std::string_view in, Out&& out) {
    char piece[1 << 16];
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    for (;;) {
      char* dst = piece;
      std::size_t dstLeft = sizeof piece;
      const std::size_t rc = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
      const int err = errno;
      out(std::string_view(piece, sizeof piece - dstLeft));
      if (rc != static_cast<std::size_t>(-1)) return 0;
      if (err == E2BIG) continue;
      if (err == EINVAL) return srcLeft;
      return std::nullopt;
    }
  }

  // Ends the output in its initial shift state.
  template <class Out>
  void finish(Out&& out) {
    char piece[64];
    char* dst = piece;
    std::size_t dstLeft = sizeof piece;
    iconv(cd_, nullptr, nullptr, &dst, &dstLeft);
    out(std::string_view(piece, sizeof piece - dstLeft));
  }

 private:
  iconv_t cd_;
};

std::string unsupported(std::string_view path, std::string_view operation, const char* to, const char* from) {
  return report(path, operation, "unsupported operation", std::string("no conversion from ") + from + " to " + to);
}

std::string convertOrThrow(std::string_view text, const char* to, const char* from,
                           std::string_view path, std::string_view operation,
                           std::string_view badInput) {
  Iconv cv(to, from);
  if (!cv.ok()) throw IoError(unsupported(path, operation, to, from));
  std::string out;
  auto add = [&out](std::string_view piece) { out.append(piece); };
  const std::optional<std::size_t> cut = cv.convert(text, add);
  if (cut != std::size_t{0}) throw IoError(report(path, operation, "invalid argument", badInput));
  cv.finish(add);
  return out;
}

// The text of a file being read, decoded into UTF-8 as its bytes arrive.
// More than `limit` bytes read or decoded is InputTooLarge. The text's room
// doubles while it is at most half the limit and then becomes the whole
// limit, so that the copy made in growing, together with the text it
// copies, stays within the limit too.
//
// Bytes that cannot be decoded end the reading as they arrive, so that a
// stream which goes on behind them (a pipe, a device) is not read to the
// limit first. The one exception is the UTF-8 text of a file of known
// size, up to that size: its reading ends anyway, and it is checked when
// it has been read, in parts on several threads.
class SourceText {
 public:
  SourceText(const std::string& path, std::size_t limit, std::size_t expected)
      : path_(path), limit_(limit), expected_(expected) {
    if (!localeIsUtf8()) {
      const char* codeset = nl_langinfo(CODESET);
      cv_.emplace("UTF-8", codeset);
      if (!cv_->ok()) throw IoError(unsupported(path, "readFile", "UTF-8", codeset));
    }
    if (expected > 0) {
      grow(expected);
      // Fresh memory is slow to back one page at a time (support/prefault.h):
      // the room for a file of known size is backed on several threads
      // before the text is copied into it.
      backNow(text_.data(), std::min(expected, text_.capacity()));
    }
  }

  void add(std::string_view bytes) {
    if (bytes.size() > limit_ - read_) throw InputTooLarge(path_);
    read_ += bytes.size();
    if (!cv_) {
      keep(bytes);
      if (read_ > expected_) checkArrived();
      return;
    }
    std::string_view in = bytes;
    if (!cut_.empty()) in = cut_.append(bytes);
    const std::optional<std::size_t> cut = cv_->convert(in, [this](std::string_view piece) { keep(piece); });
    if (!cut) throw invalid();
    cut_ = std::string(in.substr(in.size() - *cut));
  }

  std::string finish() {
    if (cv_) {
      if (!cut_.empty()) throw invalid();
      cv_->finish([this](std::string_view piece) { keep(piece); });
    } else if (read_ > expected_ ? checked_ != text_.size() : !isValidUtf8(text_)) {
      throw invalid();
    }
    return std::move(text_);
  }

 private:
  IoError invalid() const { return IoError(report(path_, "readFile", "invalid argument", "invalid byte sequence")); }

  // Checks the UTF-8 that has arrived since the last whole sequence; a
  // sequence that the last bytes cut off waits for the next ones.
  void checkArrived() {
    const std::optional<std::size_t> whole = wholeUtf8Prefix(std::string_view(text_).substr(checked_));
    if (!whole) throw invalid();
    checked_ += *whole;
  }

  void keep(std::string_view piece) {
    if (piece.size() > limit_ - text_.size()) throw InputTooLarge(path_);
    if (piece.size() > text_.capacity() - text_.size()) grow(text_.size() + piece.size());
    text_.append(piece);
  }

  void grow(std::size_t need) {
    std::size_t room = std::max(need, 2 * text_.capacity());
    if (room > limit_ / 2) room = limit_;  // need is within the limit
    text_.reserve(room);
  }

  const std::string& path_;
  const std::size_t limit_;
  const std::size_t expected_;  // the size of a regular file, else 0
  std::size_t checked_ = 0;     // the bytes of text_ found to be whole valid sequences
  std::size_t read_ = 0;
  std::optional<Iconv> cv_;
  std::string cut_;  // the start of a sequence that the last bytes cut off
  std::string text_;
};

}  // namespace

std::string ioErrorText(std::string_view path, std::string_view operation, int errnum) {
  return report(path, operation, errorKind(errnum), std::strerror(errnum));
}

namespace {

std::string readOnce(const std::string& path, std::size_t limit);

}  // namespace

// What the files read in a run gave: their texts or their failures, a
// file's by its name, a stream's by the file itself.
struct RunReads::Texts {
  struct Read {
    std::string text;
    std::exception_ptr failure;
  };
  bool everyFile;
  std::mutex mutex;
  std::map<std::string, Read> files;
  std::map<std::pair<dev_t, ino_t>, Read> streams;
};

namespace {

std::atomic<RunReads::Texts*> tRunReads{nullptr};

}  // namespace

RunReads::RunReads(bool everyFile) : texts_(std::make_unique<Texts>()) {
  texts_->everyFile = everyFile;
  Texts* none = nullptr;
  if (!tRunReads.compare_exchange_strong(none, texts_.get())) fatalError("internal error: nested RunReads");
}

RunReads::~RunReads() { tRunReads.store(nullptr); }

namespace {

// What the file at `path`, known as `key` in `reads`, gave when first read.
template <class Reads, class Key>
const RunReads::Texts::Read& readFirst(Reads& reads, const Key& key, const std::string& path, std::size_t limit) {
  auto at = reads.find(key);
  if (at == reads.end()) {
    RunReads::Texts::Read r;
    try {
      r.text = readOnce(path, limit);
    } catch (...) {
      r.failure = std::current_exception();
    }
    at = reads.emplace(key, std::move(r)).first;
  }
  return at->second;
}

}  // namespace

std::string readTextFile(const std::string& path, std::size_t limit) {
  RunReads::Texts* texts = tRunReads.load();
  if (!texts) return readOnce(path, limit);
  const std::lock_guard<std::mutex> lock(texts->mutex);
  struct stat st {};
  const bool stream = !texts->files.contains(path) && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) &&
                      !S_ISDIR(st.st_mode);
  if (!stream && !texts->everyFile) return readOnce(path, limit);
  const RunReads::Texts::Read& read = stream ? readFirst(texts->streams, std::pair{st.st_dev, st.st_ino}, path, limit)
                                             : readFirst(texts->files, path, path, limit);
  if (read.failure) std::rethrow_exception(read.failure);
  if (read.text.size() > limit) throw InputTooLarge(path);
  return read.text;
}

namespace {

std::string readOnce(const std::string& path, std::size_t limit) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw IoError(ioErrorText(path, "openFile", errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  const bool known = ::fstat(fd, &st) == 0;
  if (known && S_ISDIR(st.st_mode)) {
    throw IoError(report(path, "openFile", "inappropriate type", "is a directory"));
  }
  const std::size_t size = known && S_ISREG(st.st_mode) && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
  if (size > limit) throw InputTooLarge(path);
  SourceText text(path, limit, size);
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw IoError(ioErrorText(path, "readFile", errno));
    }
    if (n == 0) break;
    text.add(std::string_view(buf, static_cast<std::size_t>(n)));
  }
  return text.finish();
}

}  // namespace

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
