#include "parser/module.h"

#include <utility>

#include "lexer/token_filter.h"
#include "parser/assertions.h"
#include "parser/declarations.h"
#include "parser/primitives.h"
#include "syntax/srcloc.h"

namespace tarnik::parser {

using lexer::PrimToken;
using lexer::Token;
using lexer::TokenVector;
using syntax::LDecl;

namespace {

const ErrorText kTopLevelDeclaration{"top-level declaration"};
const ErrorText kEndOfModule{"end of module"};

}  // namespace

Reply<LDecl> parseTopDecl(const St& s) {
  // Every alternative but the two bindings begins with its keyword, and a
  // pattern binding consumes the first token of any pattern. At such a
  // token the alternatives before the one that consumes it fail without
  // consuming, and a consuming alternative's outcome replaces their errors
  // and is not relabelled, so starting at that alternative gives the same
  // outcome. The function clause goes first wherever an identifier starts.
  if (!s.atEnd()) {
    switch (s.next().tokenClass) {
      case PrimToken::L_Ident: return alt(parseFunBind, parsePatBind)(s);
      case PrimToken::T_openParen:
      case PrimToken::T_true:
      case PrimToken::T_false:
      case PrimToken::T_minus:
      case PrimToken::L_Integer:
      case PrimToken::T_lt:
      case PrimToken::T_openBrace:
      case PrimToken::T_underscore:
      case PrimToken::T_CHAOS: return parsePatBind(s);
      case PrimToken::T_assert: return parseAssert(s);
      case PrimToken::T_transparent: return parseTransparent(s);
      case PrimToken::T_datatype: return parseDataType(s);
      case PrimToken::T_subtype: return parseSubType(s);
      case PrimToken::T_nametype: return parseNameType(s);
      case PrimToken::T_channel: return parseChannel(s);
      case PrimToken::T_print: return parsePrint(s);
      default: break;
    }
  }
  return label(kTopLevelDeclaration, choice(parseFunBind, parsePatBind, parseAssert, parseTransparent, parseDataType,
                                            parseSubType, parseNameType, parseChannel, parsePrint))(s);
}

Reply<std::vector<LDecl>> topDeclList(const St& s) { return sepBy(parseTopDecl, tokenOfClass(PrimToken::L_Newline))(s); }

Reply<syntax::Module<syntax::FromParser>> parseModule(const St& s, const TokenVector& unfiltered) {
  using M = syntax::Module<syntax::FromParser>;
  // Taken before the leading newlines are skipped: a newline that opens the
  // file is the module's first token.
  const Token& first = peekToken(s);
  Seq q(s);
  if (!q(skipMany(tokenOfClass(PrimToken::L_Newline)))) return q.fail<M>();
  auto decls = q(topDeclList);
  if (!decls) return q.fail<M>();
  if (!q(label(kEndOfModule, endOfInput))) return q.fail<M>();
  return q.ok(finishModule(std::move(*decls), first, *q.state().u.lastTok, unfiltered));
}

ModuleNotes moduleNotes(const TokenVector& unfiltered) {
  ModuleNotes notes;
  for (const Token& t : unfiltered) {
    if (!lexer::tokenIsComment(t)) continue;
    if (auto c = commentOfToken(t)) notes.comments.push_back(std::move(*c));
    if (auto p = pragmaOfToken(t)) notes.pragmas.push_back(std::move(*p));
  }
  return notes;
}

syntax::Module<syntax::FromParser> finishModule(std::vector<LDecl> decls, const Token& first, const Token& last,
                                                const TokenVector& unfiltered) {
  return finishModule(std::move(decls), first, last, moduleNotes(unfiltered));
}

syntax::Module<syntax::FromParser> finishModule(std::vector<LDecl> decls, const Token& first, const Token& last,
                                                ModuleNotes notes) {
  syntax::Module<syntax::FromParser> m;
  m.moduleDecls = std::move(decls);
  m.moduleSrcLoc = syntax::mkTokSpan(first, last);
  m.moduleComments = std::move(notes.comments);
  m.modulePragmas = std::move(notes.pragmas);
  return m;
}

std::optional<std::pair<syntax::Comment, syntax::SrcLoc>> commentOfToken(const Token& t) {
  switch (t.tokenClass) {
    case PrimToken::L_LComment:
      return std::pair{syntax::Comment{syntax::LineComment{std::string(t.tokenString)}}, syntax::mkTokPos(t)};
    case PrimToken::L_BComment:
      return std::pair{syntax::Comment{syntax::BlockComment{std::string(t.tokenString)}}, syntax::mkTokPos(t)};
    case PrimToken::L_Pragma:
      return std::pair{syntax::Comment{syntax::PragmaComment{std::string(t.tokenString)}}, syntax::mkTokPos(t)};
    default: return std::nullopt;
  }
}

std::optional<std::string> pragmaOfToken(const Token& t) {
  if (t.tokenClass != PrimToken::L_Pragma) return std::nullopt;
  if (t.tokenLen <= 6) return std::string();
  // The delimiters "{-#" and "#-}" are ASCII, so three characters are three
  // bytes at either end.
  std::string_view text = t.tokenString;
  return std::string(text.substr(3, text.size() - 6));
}

}  // namespace tarnik::parser
