// Toy token lists and reply descriptions for the facility's tests.
#pragma once

#include <deque>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "lexer/token.h"
#include "parser/facility.h"
#include "parser/parse_error.h"

namespace tarnik::parser::toy {

using lexer::PrimToken;
using lexer::Token;
using lexer::TokenVector;

// Tokens written as words separated by blanks: identifiers, integers and a
// few symbols. "|" starts a new file: token ids restart at 0 there, as in an
// included file. "~" stands for a blank token (removed by a filter).
class Tokens {
 public:
  explicit Tokens(const std::string& words) {
    std::istringstream in(words);
    std::string w;
    std::int32_t id = 0, col = 1, off = 0;
    while (in >> w) {
      if (w == "|") {
        id = 0;
        col = 1;
        off = 0;
        continue;
      }
      const std::string& text = texts_.emplace_back(w == "~" ? " " : w);
      Token t;
      t.tokenId = lexer::mkTokenId(id++);
      t.tokenStart = lexer::AlexPosn{off, 1, col};
      t.tokenLen = static_cast<std::int32_t>(text.size());
      t.tokenClass = classOf(w);
      t.tokenString = text;
      all.push_back(t);
      col += t.tokenLen + 1;
      off += t.tokenLen + 1;
    }
  }

  static PrimToken classOf(const std::string& w) {
    static const std::map<std::string, PrimToken> symbols{
        {"+", PrimToken::T_plus},        {"-", PrimToken::T_minus},      {"*", PrimToken::T_times},
        {"^", PrimToken::T_hat},         {"==", PrimToken::T_eq},        {"!", PrimToken::T_exclamation},
        {"#", PrimToken::T_hash},        {"(", PrimToken::T_openParen},  {")", PrimToken::T_closeParen},
        {",", PrimToken::T_comma},       {"=", PrimToken::T_is},         {";", PrimToken::T_semicolon},
        {"NL", PrimToken::L_Newline},    {"~", PrimToken::T_WhiteSpace}, {"channel", PrimToken::T_channel},
        {"it's", PrimToken::L_String}};
    if (auto it = symbols.find(w); it != symbols.end()) return it->second;
    if (std::isdigit(static_cast<unsigned char>(w[0]))) return PrimToken::L_Integer;
    return PrimToken::L_Ident;
  }

  TokenVector all;

 private:
  std::deque<std::string> texts_;
};

// A parse over the non-blank tokens.
struct Input {
  explicit Input(const std::string& words) : toks(words), in(filtered(toks)) {}
  static TokenInput filtered(const Tokens& t) {
    std::vector<std::uint32_t> keep;
    for (std::uint32_t i = 0; i < t.all.size(); ++i)
      if (t.all[i].tokenClass != PrimToken::T_WhiteSpace) keep.push_back(i);
    return TokenInput(t.all, std::move(keep));
  }
  St start(const PState& u = initialPState) const { return startState(in, u); }

  Tokens toks;
  TokenInput in;
};

// The rendered message with its line breaks shown as ';'.
inline std::string lines(const Error& e) {
  std::string m = renderParseErrorMessage(e);
  for (char& c : m)
    if (c == '\n') c = ';';
  return m;
}

// The texts joined (appending; avoids a false -Wrestrict of GCC 12 on
// chains of operator+ that start with a literal).
template <class... Ts>
std::string str(const Ts&... parts) {
  std::string s;
  ((s += parts), ...);
  return s;
}

inline std::string show(const std::string& v) { return v; }
inline std::string show(const Unit&) { return "()"; }
inline std::string show(std::int64_t v) { return std::to_string(v); }
template <class T>
std::string show(const std::vector<T>& xs) {
  std::string s = "[";
  for (std::size_t i = 0; i < xs.size(); ++i) {
    if (i) s += ',';
    s += show(xs[i]);
  }
  return s + "]";
}
template <class T>
std::string show(const std::optional<T>& x) {
  if (!x) return "Nothing";
  std::string s = "Just ";
  return s += show(*x);
}

// "COK v=<value> next=<index> @<col>: <hint>" or "EERR @<col>: <error>".
template <class T>
std::string describe(const Reply<T>& r) {
  std::string s = r.consumed ? (r.ok ? "COK" : "CERR") : (r.ok ? "EOK" : "EERR");
  if (r.ok) s += str(" v=", show(*r.value), " next=", std::to_string(r.st.idx));
  return s + str(" @", std::to_string(r.err.pos.col), ": ", lines(r.err));
}

}  // namespace tarnik::parser::toy
