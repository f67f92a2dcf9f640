// The pattern grammar: left sides of equations, parameters, generators,
// lambda parameters and input fields all read their patterns here.
//
// Three infix levels, loosest first: "@@" (Also), "." (DotPat), "^" (Append);
// a chain of one operator is one node with a flat list, and a single item is
// returned as it is, without a node.
#pragma once

#include <vector>

#include "parser/facility.h"
#include "syntax/ast.h"

namespace tarnik::parser {

// pattern ::= patternBody               label "pattern"
Reply<syntax::LPattern> parsePattern(const St& s);
// patternBody ::= dotPattern ("@@" dotPattern)*
Reply<syntax::LPattern> parsePatternBody(const St& s);
// dotPattern ::= appendPattern ("." appendPattern)*
Reply<syntax::LPattern> parseDotPattern(const St& s);
// appendPattern ::= patternAtom ("^" patternAtom)*
Reply<syntax::LPattern> parseAppendPattern(const St& s);
// patternAtom ::= "(" pattern ")" | "true" | "false" | integerLiteral | ident
//               | "(" patternList ")" | "<" patternList ">" | "{" pattern "}"
//               | "{" "}" | "_" | CHAOS (rejected)       label "pattern"
Reply<syntax::LPattern> parsePatternAtom(const St& s);
// patternList ::= [pattern ("," pattern)*]
Reply<std::vector<syntax::LPattern>> parsePatternList(const St& s);
// parenPatternList ::= "(" patternList ")"
Reply<std::vector<syntax::LPattern>> parseParenPatternList(const St& s);

}  // namespace tarnik::parser
