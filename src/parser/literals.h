// The smallest productions that carry a value: integer literals, identifiers
// (bare, as Ident, labelled, as a variable expression) and the built-in name
// CHAOS, which is accepted only where a call is allowed.
#pragma once

#include <string_view>

#include <gmpxx.h>

#include "parser/facility.h"
#include "syntax/ast.h"

namespace tarnik::parser {

// integerToken ::= L_Integer          (decimal, 0o/0O octal, 0x/0X hexadecimal)
Reply<mpz_class> integerToken(const St& s);
// integerLiteral ::= "-" L_Integer | L_Integer
// After a "-" an integer is required: "-" followed by anything else fails
// after consuming the "-"; callers that must let negation try wrap it in try.
Reply<mpz_class> parseIntegerLiteral(const St& s);

// identToken ::= L_Ident; the token's text as written
Reply<std::string_view> identToken(const St& s);
// ident ::= identToken                 label "identifier"
Reply<syntax::Ident> parseIdent(const St& s);
// labeledIdent ::= ident, labelled with the next node id
Reply<syntax::LIdent> parseLabeledIdent(const St& s);
// var ::= labeledIdent                 Var, not labelled itself
Reply<syntax::Exp> parseVar(const St& s);
// varExp ::= var, labelled (the Ident takes id n, the Var n + 1)
Reply<syntax::LExp> parseVarExp(const St& s);

// builtInName ::= CHAOS; consumes any token, and fails after consuming with
// "not a built-in function" when it is not CHAOS.
Reply<syntax::Const> parseBuiltInName(const St& s);
// Never succeeds: consumes CHAOS and fails with "can not use built-in
// 'F_CHAOS' here"; on any other token fails without consuming with "not a
// built-in function". The last alternative of pattern atoms and core
// expressions.
Reply<Unit> builtInNotAllowed(const St& s);

// Reads the text of an L_Integer token (the forms the scanner admits).
mpz_class readIntegerText(std::string_view text);

}  // namespace tarnik::parser
