// Assertion declarations: tau priority, model check, refinement, LTL/CTL and
// boolean forms, tried in this order after "assert".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "parser/facility.h"
#include "syntax/ast.h"

namespace tarnik::parser {

// assert ::= assertDecl                           label "assert Declaration"
// The Decl takes the id after the AssertDecl and the same span.
Reply<syntax::LDecl> parseAssert(const St& s);
// assertDecl ::= tauPrio | modelCheck | refine | ltlCtl | bool
Reply<syntax::LAssertDecl> parseAssertDecl(const St& s);
// negationPrefix ::= "not"*; true when their number is odd
Reply<bool> parseNegationPrefix(const St& s);

// refine ::= "assert" negationPrefix exp refineOp exp
Reply<syntax::LAssertDecl> parseAssertRefine(const St& s);
// ltlCtl ::= "assert" negationPrefix exp "|=" formulaType formulaText
Reply<syntax::LAssertDecl> parseAssertLTLCTL(const St& s);
// bool ::= "assert" exp
Reply<syntax::LAssertDecl> parseAssertBool(const St& s);
// tauPrio ::= "assert" negationPrefix exp tauRefineOp exp
//             ":[" "tau" "priority" ["over"] "]:" exp
Reply<syntax::LAssertDecl> parseAssertTauPrio(const St& s);
// modelCheck ::= "assert" negationPrefix exp ":[" fdrModel fdrExt* "]"
Reply<syntax::LAssertDecl> parseAssertModelCheck(const St& s);

// One token of any class: "[T=" ... "[TP=", else "Unexpected Token".
Reply<syntax::RefineOp> parseRefineOp(const St& s);
// One token of any class: "LTL:" or "CTL:", else "Unexpected Token".
Reply<syntax::FormulaType> parseFormulaType(const St& s);
// One L_String token, decoded; an undecodable text is a fatal error.
Reply<std::string> parseFormulaText(const St& s);
// One token of any class: "[T=" or "[=", else "Unexpected Token".
Reply<syntax::TauRefineOp> parseTauRefineOp(const St& s);
// "deadlock" "free" | "deterministic" | "livelock" "free", else
// "Modus is not supported by this parser.".
Reply<syntax::FDRModels> parseFDRModel(const St& s);
// One of "[F]", "[T]", "[FD]"; consumes only on success.
Reply<syntax::FdrExt> parseFdrExt(const St& s);

// The content of a double-quoted literal (quotes included in `text`) with
// its escapes resolved, as UTF-8; nothing when the text cannot be decoded.
std::optional<std::string> decodeFormulaString(std::string_view text);

}  // namespace tarnik::parser
