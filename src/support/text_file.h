// Whole text files in the locale's character encoding. The program calls
// setlocale(LC_ALL, "") at start-up; these functions use the LC_CTYPE
// codeset in force.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tarnik::support {

// An input/output failure; what() is the complete report text, for example
// "spec.csp: openFile: does not exist (No such file or directory)".
struct IoError : std::runtime_error {
  explicit IoError(const std::string& report) : std::runtime_error(report) {}
};

// "<path>: <operation>: <kind> (<system text>)" for an errno value.
std::string ioErrorText(std::string_view path, std::string_view operation, int errnum);

// The most bytes a source text may have, as read and as decoded: the lexer
// counts positions in 32 bits and takes texts shorter than 2^31 - 1 bytes.
inline constexpr std::size_t kMaxSourceBytes = std::numeric_limits<std::int32_t>::max() - 1;

// A file that holds more than the limit of its reading, as read or as
// decoded; `path` names it.
struct InputTooLarge : std::runtime_error {
  explicit InputTooLarge(const std::string& p) : std::runtime_error("Input too large: " + p), path(p) {}
  std::string path;
};

// Reads the file to its end and decodes it into UTF-8. Throws IoError when
// it cannot be opened or read, or when its bytes are not valid text in the
// locale's encoding ("<path>: readFile: invalid argument (invalid byte sequence)").
// Throws InputTooLarge as soon as more than `limit` bytes have been read or
// decoded, and before reading a regular file whose size is over it, so
// that an endless stream ends: the text held never passes the limit, and
// the read adds one buffer of 64 KiB (two when decoding from an encoding
// other than UTF-8).
std::string readTextFile(const std::string& path, std::size_t limit = kMaxSourceBytes);

// While one lives, a stream (a named pipe, a terminal, standard input) is
// read once, and, given `everyFile`, every other file too: every later
// readTextFile of it gets what the first one gave, its text or its
// failure. The steps of one run that each read the source (or an included
// file) so read the same text, also where an output of an earlier step
// has been written over it since, and a stream is not waited on for more.
// A file is known by its name, a stream by the file itself. One at a time.
class RunReads {
 public:
  explicit RunReads(bool everyFile);
  ~RunReads();
  RunReads(const RunReads&) = delete;
  RunReads& operator=(const RunReads&) = delete;

  struct Texts;

 private:
  std::unique_ptr<Texts> texts_;
};

// Conversions between the locale's encoding and UTF-8; `path` names the
// file in an IoError report.
std::string decodeLocaleText(std::string_view bytes, std::string_view path);
std::string encodeLocaleText(std::string_view utf8, std::string_view path);
// True when the locale's encoding is UTF-8, so that both are the identity.
bool localeIsUtf8();

}  // namespace tarnik::support
