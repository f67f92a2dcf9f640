// The module grammar: top-level declarations separated by newline tokens,
// with the comments and pragmas of the unfiltered token list collected.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lexer/token.h"
#include "parser/facility.h"
#include "syntax/ast.h"

namespace tarnik::parser {

// topDecl ::= funBind | patBind | assert | transparent | dataType | subType
//           | nameType | channel | print          label "top-level declaration"
Reply<syntax::LDecl> parseTopDecl(const St& s);
// topDeclList ::= [topDecl (L_Newline topDecl)*]
Reply<std::vector<syntax::LDecl>> topDeclList(const St& s);
// module ::= L_Newline* topDeclList endOfInput        label "end of module"
// `unfiltered` is the complete token list, for comments and pragmas.
Reply<syntax::Module<syntax::FromParser>> parseModule(const St& s,
                                                      const lexer::TokenVector& unfiltered);

// The comments and pragmas of a token list, in order.
struct ModuleNotes {
  std::vector<std::pair<syntax::Comment, syntax::SrcLoc>> comments;
  std::vector<std::string> pragmas;
};
ModuleNotes moduleNotes(const lexer::TokenVector& unfiltered);

// The module of `decls`, located from `first` to `last`, with the comments
// and pragmas of `unfiltered` (or those already read from it).
syntax::Module<syntax::FromParser> finishModule(std::vector<syntax::LDecl> decls, const lexer::Token& first,
                                                const lexer::Token& last, const lexer::TokenVector& unfiltered);
syntax::Module<syntax::FromParser> finishModule(std::vector<syntax::LDecl> decls, const lexer::Token& first,
                                                const lexer::Token& last, ModuleNotes notes);

// A comment or pragma token as a module comment, located at the token.
std::optional<std::pair<syntax::Comment, syntax::SrcLoc>> commentOfToken(const lexer::Token& t);
// The text of a pragma token without its "{-#" and "#-}".
std::optional<std::string> pragmaOfToken(const lexer::Token& t);

}  // namespace tarnik::parser
