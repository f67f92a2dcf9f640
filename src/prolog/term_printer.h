// Prolog text: quoted atoms, variables, compound terms, lists and facts.
//
// Every atom, a functor included, is written single-quoted, with every
// character outside blank to tilde (and the quote and the backslash) as the
// escape \x<hex>\, so an atom is pure ASCII and never spans lines. A term is
// written on one line without blanks: 'f'(a,[b,c]); a fact is a term and
// "." on a line of its own.
#pragma once

#include <gmpxx.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "support/document.h"

namespace tarnik::prolog {

// The quoted atom of a UTF-8 text ('it\x27\s'). A byte that is not part of
// valid UTF-8 counts as the code point of its value.
std::string quoteString(std::string_view utf8);
void appendQuoted(std::string& out, std::string_view utf8);

// The text of the Prolog variable `name`: it must start with an upper-case
// letter or "_" (fatal errors "plVar : empty Sting" and "lowercase var:"
// followed by the name); each apostrophe becomes "_quote".
std::string plVar(std::string_view name);

// The anonymous variable.
inline constexpr std::string_view plWildCard = "_";

// Writes terms into a document from left to right. The caller opens compound
// terms and lists, writes their arguments in order and closes them; the
// commas between arguments are written for it. A compound term opened here
// always gets parentheses: a term without arguments is written as its atom.
//
// Each fact is a new line below the document, which grows in place: the
// pieces of a term are gathered in a small buffer and moved on to the
// document's line in blocks, so a term costs what it writes.
class TermWriter {
 public:
  explicit TermWriter(support::Doc& doc) : doc_(doc) {}
  TermWriter(const TermWriter&) = delete;
  TermWriter& operator=(const TermWriter&) = delete;
  ~TermWriter() { flush(); }

  // A fact: one term on a line of its own, then ".".
  void beginFact();
  void endFact();

  void atom(std::string_view text) {
    separate();
    appendQuoted(line_, text);
  }
  void integer(std::int64_t n);
  void integer(const mpz_class& n);
  void variable(std::string_view name) {
    separate();
    line_ += plVar(name);
  }
  void wildCard() {
    separate();
    line_ += plWildCard;
  }
  // 'functor'( ... )
  void open(std::string_view functor) {
    atom(functor);
    line_ += '(';
    first_ = true;
  }
  void close() {
    line_ += ')';
    first_ = false;
  }
  // [ ... ]
  void openList() {
    separate();
    line_ += '[';
    first_ = true;
  }
  void closeList() {
    line_ += ']';
    first_ = false;
  }

 private:
  void separate() {
    if (!first_) line_ += ',';
    first_ = false;
    if (line_.size() >= kBlock) flush();
  }
  void flush();

  static constexpr std::size_t kBlock = std::size_t{1} << 16;
  support::Doc& doc_;
  std::string line_;   // the end of the line being written, not yet in doc_
  bool first_ = true;  // nothing written yet in the innermost open term or list
};

}  // namespace tarnik::prolog
