#include "parser/module.h"

#include <utility>

#include "parser/assertions.h"
#include "parser/declarations.h"
#include "parser/primitives.h"
#include "syntax/srcloc.h"

namespace tarnik::parser {

using lexer::PrimToken;
using lexer::Token;
using syntax::LDecl;

namespace {

const ErrorText kTopLevelDeclaration{"top-level declaration"};
const ErrorText kEndOfModule{"end of module"};

}  // namespace

Reply<LDecl> parseTopDecl(const St& s) {
  return label(kTopLevelDeclaration, choice(parseFunBind, parsePatBind, parseAssert, parseTransparent, parseDataType,
                                            parseSubType, parseNameType, parseChannel, parsePrint))(s);
}

Reply<std::vector<LDecl>> topDeclList(const St& s) { return sepBy(parseTopDecl, tokenOfClass(PrimToken::L_Newline))(s); }

Reply<syntax::Module<syntax::FromParser>> parseModule(const St& s, const std::vector<Token>& unfiltered) {
  using M = syntax::Module<syntax::FromParser>;
  // Taken before the leading newlines are skipped: a newline that opens the
  // file is the module's first token.
  const Token& first = peekToken(s);
  Seq q(s);
  if (!q(skipMany(tokenOfClass(PrimToken::L_Newline)))) return q.fail<M>();
  auto decls = q(topDeclList);
  if (!decls) return q.fail<M>();
  if (!q(label(kEndOfModule, endOfInput))) return q.fail<M>();
  M m;
  m.moduleDecls = std::move(*decls);
  m.moduleSrcLoc = syntax::mkTokSpan(first, *q.state().u.lastTok);
  for (const Token& t : unfiltered) {
    if (auto c = commentOfToken(t)) m.moduleComments.push_back(std::move(*c));
    if (auto p = pragmaOfToken(t)) m.modulePragmas.push_back(std::move(*p));
  }
  return q.ok(std::move(m));
}

std::optional<std::pair<syntax::Comment, syntax::SrcLoc>> commentOfToken(const Token& t) {
  std::string text(t.tokenString);
  switch (t.tokenClass) {
    case PrimToken::L_LComment: return std::pair{syntax::Comment{syntax::LineComment{std::move(text)}}, syntax::mkTokPos(t)};
    case PrimToken::L_BComment: return std::pair{syntax::Comment{syntax::BlockComment{std::move(text)}}, syntax::mkTokPos(t)};
    case PrimToken::L_Pragma: return std::pair{syntax::Comment{syntax::PragmaComment{std::move(text)}}, syntax::mkTokPos(t)};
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
