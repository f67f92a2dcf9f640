/*
 * Writes Prolog terms as text: quoted atoms, variable names and integers. TermWriter gathers a
 * fact in line_ and hands it to doc_ on flush, so its parts belong between beginFact and endFact.
 */
#include "prolog/term_printer.h"

#include <charconv>

#include "support/fatal.h"
#include "support/unicode.h"

namespace tarnik::prolog {
namespace {

// Copied as they stand; every other character is escaped.
bool isPlain(unsigned char c) { return c >= 0x20 && c <= 0x7E && c != '\'' && c != '\\'; }

void appendHexEscape(std::string& out, char32_t c) {
  char digits[8];
  const auto r = std::to_chars(digits, digits + sizeof digits, static_cast<std::uint32_t>(c), 16);
  // The closing backslash ends the escape, so a hex digit after it stays text: 'a is written
  // \x27\a.
  out += "\\x";
  out.append(digits, r.ptr);
  out += '\\';
}

}  // namespace

void appendQuoted(std::string& out, std::string_view utf8) {
  out += '\'';
  std::size_t at = 0;
  while (at < utf8.size()) {
    std::size_t run = at;
    while (run < utf8.size() && isPlain(static_cast<unsigned char>(utf8[run]))) ++run;
    out.append(utf8.data() + at, run - at);
    at = run;
    // Moves `at` past the whole character, which may span several bytes; without that the loop
    // would not end.
    if (at < utf8.size()) appendHexEscape(out, support::nextCodePoint(utf8, at));
  }
  out += '\'';
}

std::string quoteString(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size() + 2);
  appendQuoted(out, utf8);
  return out;
}

// A name must start with A-Z or an underscore, else this raises; Foo' becomes Foo_quote.
std::string plVar(std::string_view name) {
  if (name.empty()) support::fatalError("plVar : empty Sting");
  if (!(name.front() == '_' || (name.front() >= 'A' && name.front() <= 'Z'))) {
    support::fatalError("lowercase var:" + std::string(name));
  }
  std::string out;
  out.reserve(name.size());
  for (char c : name) {
    if (c == '\'') {
      out += "_quote";
    } else {
      out += c;
    }
  }
  return out;
}

void TermWriter::beginFact() {
  flush();
  // The empty text is a new line for flush to append to.
  doc_.appendAbove(support::text(""));
  first_ = true;
}

void TermWriter::endFact() {
  line_ += '.';
  flush();
}

void TermWriter::flush() {
  if (line_.empty()) return;
  doc_.append(line_);
  line_.clear();
}

void TermWriter::integer(std::int64_t n) {
  separate();
  // Room for the longest value, a sign and 19 digits.
  char digits[24];
  const auto r = std::to_chars(digits, digits + sizeof digits, n);
  line_.append(digits, r.ptr);
}

void TermWriter::integer(const mpz_class& n) {
  // Returns before separate(), which the other overload calls itself.
  if (n.fits_slong_p()) return integer(std::int64_t{n.get_si()});
  separate();
  line_ += n.get_str();
}

}  // namespace tarnik::prolog
