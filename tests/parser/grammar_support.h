// Helpers of the grammar tests: lexing a snippet, running one production or
// the whole module parser over it, and compact dumps of the results.
//
// The dump writes a tree as its constructor names with the fields in
// parentheses, each labelled node followed by "#id" and, in the located
// form, "@first-last" (the token ids of its span; "@-" for NoLocation,
// "@n" for TokPos, -1 for tokenSentinel).
#pragma once

#include <gtest/gtest.h>

#include <gmpxx.h>

#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "lexer/lexer.h"
#include "lexer/token_filter.h"
#include "parser/facility.h"
#include "parser/parse_error.h"
#include "parser/parser.h"
#include "syntax/ast.h"
#include "syntax/walk.h"

namespace tarnik::grammar_test {

using parser::Reply;
using parser::St;

inline lexer::TokenList lexText(const std::string& src) {
  lexer::LexResult r = lexer::lexPlain(src);
  if (auto* e = std::get_if<lexer::LexError>(&r)) {
    ADD_FAILURE() << "lexical error in test input: " << e->lexEMsg;
    return {};
  }
  return std::get<lexer::TokenList>(std::move(r));
}

// ---------------------------------------------------------------------------
// Compact dump

class Dumper {
 public:
  explicit Dumper(bool withLoc) : withLoc_(withLoc) {}
  std::string str() const { return out_.str(); }

  void loc(const syntax::SrcLoc& l) {
    std::visit(
        [this](const auto& a) {
          using A = std::remove_cvref_t<decltype(a)>;
          if constexpr (std::is_same_v<A, syntax::TokSpan>)
            out_ << '@' << a.first().tokenId.unTokenId << '-' << a.last().tokenId.unTokenId;
          else if constexpr (std::is_same_v<A, syntax::TokPos>)
            out_ << '@' << a.tok().tokenId.unTokenId;
          else if constexpr (std::is_same_v<A, syntax::NoLocation>)
            out_ << "@-";
          else
            out_ << "@?";
        },
        l.alt);
  }

  template <class V>
  void go(const V& v) {
    if constexpr (syntax::IsLabeled<V>::value) {
      go(v.unLabel());
      out_ << '#' << v.nodeId().unNodeId;
      if (withLoc_) loc(v.srcLoc());
    } else if constexpr (std::is_same_v<V, syntax::SrcLoc>) {
      loc(v);
    } else if constexpr (syntax::IsBox<V>::value) {
      go(*v);  // a box stands for its value
    } else if constexpr (syntax::SumType<V>) {
      std::visit([this](const auto& a) { go(a); }, v.alt);
    } else if constexpr (syntax::AltType<V>) {
      out_ << V::kName;
      bool any = false;
      syntax::forEachField(v, [&](const auto& f) {
        out_ << (any ? "," : "(");
        any = true;
        go(f);
      });
      if (any) out_ << ')';
    } else if constexpr (syntax::IsVector<V>::value) {
      out_ << '[';
      for (std::size_t i = 0; i < v.size(); ++i) {
        if (i) out_ << ',';
        go(v[i]);
      }
      out_ << ']';
    } else if constexpr (syntax::IsOptional<V>::value) {
      if (!v) {
        out_ << "Nothing";
      } else {
        out_ << "Just(";
        go(*v);
        out_ << ')';
      }
    } else if constexpr (syntax::IsPair<V>::value) {
      out_ << '(';
      go(v.first);
      out_ << ',';
      go(v.second);
      out_ << ')';
    } else if constexpr (std::is_same_v<V, bool>) {
      out_ << (v ? "True" : "False");
    } else if constexpr (std::is_same_v<V, std::string>) {
      out_ << '"' << v << '"';
    } else if constexpr (std::is_same_v<V, mpz_class>) {
      out_ << v.get_str();
    } else if constexpr (std::is_enum_v<V>) {
      out_ << syntax::conName(v);
    } else if constexpr (std::is_integral_v<V>) {
      out_ << v;
    } else {
      out_ << "<?>";
    }
  }

 private:
  bool withLoc_;
  std::ostringstream out_;
};

template <class V>
std::string dump(const V& v) {
  Dumper d(false);
  d.go(v);
  return d.str();
}
template <class V>
std::string dumpLoc(const V& v) {
  Dumper d(true);
  d.go(v);
  return d.str();
}

// A ParseError as one line: the message (line breaks as "|"), the position
// and the token's text.
inline std::string errorLine(const parser::ParseError& e) {
  std::string m = e.parseErrorMsg;
  for (char& c : m)
    if (c == '\n') c = '|';
  return m + " @" + std::to_string(e.parseErrorPos.alexLine) + ":" + std::to_string(e.parseErrorPos.alexCol) + " '" +
         std::string(e.parseErrorToken.tokenString) + "'";
}

// ---------------------------------------------------------------------------
// Running a production over a snippet

// The tokens of a snippet and one production's reply over them (filtered
// as the module parser filters, end of input not required). Input nested
// too deeply raises the facility's fatal error, as in a whole parse.
template <class T>
struct Run {
  lexer::TokenList tokens;
  std::unique_ptr<parser::TokenInput> input;
  Reply<T> reply;

  bool ok() const { return reply.ok; }
  // How many filtered tokens the production consumed.
  std::size_t used() const { return reply.ok ? reply.st.idx : 0; }
  std::string tree() const { return reply.ok ? dump(*reply.value) : "FAIL " + error(); }
  std::string treeLoc() const { return reply.ok ? dumpLoc(*reply.value) : "FAIL " + error(); }
  std::string error() const { return errorLine(parser::toParseError(tokens.tokens, reply.err)); }
};

template <class P>
auto runOn(const P& p, const std::string& src, const parser::PState& start = parser::initialPState) {
  using T = parser::ParserValue<P>;
  Run<T> r;
  r.tokens = lexText(src);
  r.input = std::make_unique<parser::TokenInput>(parser::TokenInput::filtered(r.tokens.tokens));
  r.reply = parser::runParser(p, *r.input, start);
  return r;
}

// A whole module: the tree of its declarations, or the error line.
struct ModuleRun {
  lexer::TokenList tokens;
  parser::ParseResult result;

  bool ok() const { return result.index() == 1; }
  const syntax::Module<syntax::FromParser>& module() const { return std::get<1>(result); }
  std::string decls() const { return ok() ? dump(module().moduleDecls) : "FAIL " + errorLine(std::get<0>(result)); }
  std::string declsLoc() const { return ok() ? dumpLoc(module().moduleDecls) : "FAIL " + errorLine(std::get<0>(result)); }
  std::string error() const { return ok() ? "OK " + decls() : errorLine(std::get<0>(result)); }
};

inline ModuleRun parseText(const std::string& src, bool withLoc = true) {
  ModuleRun r{lexText(src), {}};
  r.result = withLoc ? parser::parse("test.csp", r.tokens.tokens) : parser::parseWithoutSrcLoc("test.csp", r.tokens.tokens);
  return r;
}

}  // namespace tarnik::grammar_test
