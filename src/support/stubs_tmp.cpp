/*
 * Defines text, path and file functions with fixed or pass-through results: conversions copy their
 * argument or return nothing, and validity tests answer true. Only isAbsolutePath examines its
 * input. Several signatures match those in paths.cpp and unicode.cpp, and a program may hold only
 * one definition of each.
 */
#include "support/paths.h"
#include "support/text_file.h"
#include "support/unicode.h"
namespace tarnik::support {
void appendUtf8(std::string&, char32_t) {}
std::string encodeUtf8(std::u32string_view) { return {}; }
// The member default leaves valid true, whatever the bytes were.
DecodedText decodeUtf8(std::string_view) { return {}; }
bool isValidUtf8(std::string_view) { return true; }
bool isPrintable(char32_t) { return true; }
bool isAbsolutePath(std::string_view p) { return !p.empty() && p[0] == '/'; }
std::vector<std::string> splitPath(std::string_view) { return {}; }
std::string joinPath(const std::vector<std::string>&) { return {}; }
std::string normalisePath(std::string_view p) { return std::string(p); }
std::string takeDirectory(std::string_view) { return {}; }
std::string ioErrorText(std::string_view, std::string_view, int) { return {}; }
std::string readTextFile(const std::string&) { return {}; }
std::string decodeLocaleText(std::string_view b, std::string_view) { return std::string(b); }
std::string encodeLocaleText(std::string_view b, std::string_view) { return std::string(b); }
}  // namespace tarnik::support
