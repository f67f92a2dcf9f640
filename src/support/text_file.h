// Whole text files in the locale's character encoding. The program calls
// setlocale(LC_ALL, "") at start-up; these functions use the LC_CTYPE
// codeset in force.
#pragma once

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

// Reads the file to its end and decodes it into UTF-8. Throws IoError when
// it cannot be opened or read, or when its bytes are not valid text in the
// locale's encoding ("<path>: readFile: invalid argument (invalid byte sequence)").
std::string readTextFile(const std::string& path);

// Conversions between the locale's encoding and UTF-8; `path` names the
// file in an IoError report.
std::string decodeLocaleText(std::string_view bytes, std::string_view path);
std::string encodeLocaleText(std::string_view utf8, std::string_view path);
// True when the locale's encoding is UTF-8, so that both are the identity.
bool localeIsUtf8();

}  // namespace tarnik::support
