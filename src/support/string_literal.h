// The quoted form of a text in messages: double quotes with backslash
// escapes, as record notation and the syntax-error report write it.
#pragma once

#include <string>
#include <string_view>

namespace tarnik::support {

// `utf8` between double quotes. Blank to tilde stand for themselves except
// '"' and '\', which get a backslash; \a \b \f \n \r \t \v; the other
// control characters and DEL by their ASCII names (\NUL ... \US, \DEL);
// anything above 127 as a backslash and its decimal code point. "\&" follows
// a numeric escape that is followed by a digit, and separates \SO from a
// following 'H'. A byte that is not part of valid UTF-8 counts as the code
// point of its value.
std::string stringLiteral(std::string_view utf8);

// Appends the same without allocating a separate string.
void appendStringLiteral(std::string& out, std::string_view utf8);

}  // namespace tarnik::support
