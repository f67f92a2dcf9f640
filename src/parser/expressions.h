// Value and process expressions: the entry points every declaration uses,
// the dotted tuple, the two operator tables, core expressions, prefixes,
// calls, sets, ranges, comprehensions, sequences, let, if, lambda and
// negation. The bracketed process operators, the replicated operators and
// renaming live in parser/processes.h and plug into the tables and the
// process term defined here.
//
// Every production runs on the shared parser state and returns the facility's
// reply; nodes draw their ids from the state, children first.
#pragma once

#include <optional>
#include <vector>

#include "parser/facility.h"
#include "parser/optable.h"
#include "syntax/ast.h"

namespace tarnik::parser {

using syntax::LExp;
// The operator tables of expressions and their entries.
using ExpOperatorEntry = OperatorEntry<LExp>;
using ExpOperatorTable = OperatorTable<LExp>;

// An element parser for parseDotTuple.
using ExpParser = Reply<LExp> (*)(const St&);

// --- Entry points ------------------------------------------------------------

// exp ::= procOpExp ("." procOpExp)*          label "expression"
Reply<LExp> parseExp(const St& s);
// exp_noProc ::= valueOpExp ("." valueOpExp)* (no process operators, no prefix)
Reply<LExp> parseExp_noProc(const St& s);
// exp_noPrefix ::= both tables over core expressions; not dotted
Reply<LExp> parseExp_noPrefix(const St& s);
// dotTuple(p) ::= p ("." p)*; one element is returned unchanged, two or more
// make one flat DotTuple
Reply<LExp> parseDotTuple(const St& s, ExpParser element);
// dotExp_noPrefix ::= dotTuple(exp_noPrefix): what alphabets of the
// alphabetised parallel, generators, guards, links, renamings, range bounds
// and set elements read
Reply<LExp> parseDotExp_noPrefix(const St& s);
// expList ::= exp ("," exp)*
Reply<std::vector<LExp>> parseExpList(const St& s);

// procOpExp ::= procOpTable over parseProcReplicatedExp
Reply<LExp> parseProcOpExp(const St& s);
// valueOpExp ::= valueOpTable over parseCoreExp
Reply<LExp> parseValueOpExp(const St& s);

// --- Operator tables (constants, built once) -----------------------------------

const ExpOperatorTable& valueOpTable();  // 9 levels, application tightest
const ExpOperatorTable& procOpTable();   // 12 levels, alphabetised parallel tightest
const ExpOperatorTable& fullOpTable();   // valueOpTable's levels, then procOpTable's

// The operator token as a BuiltIn node of k, spanning the token.
Reply<syntax::LBuiltIn> parseBuiltInOp(const St& s, lexer::PrimToken cls, syntax::Const k);
// An infix entry (AssocLeft) that reads the operator with parseBuiltInOp and
// builds a Fun2, always without location, once both operands are read.
ExpOperatorEntry mkFun2Operator(lexer::PrimToken cls, syntax::Const k);
// The entry parsers of "or", "and" (OrExp, AndExp over the operands' joined
// location), "not" (NotExp at the "not" token) and "#" (Fun1 at the
// operand's first token).
Reply<BinaryAction<LExp>> parseOrOp(const St& s);
Reply<BinaryAction<LExp>> parseAndOp(const St& s);
Reply<UnaryAction<LExp>> parseNotOp(const St& s);
Reply<UnaryAction<LExp>> parseLenOp(const St& s);

// --- Core expressions ------------------------------------------------------------

// coreExp ::= parenExp | funCall | "STOP" | "SKIP" | "true" | "false" | "Events"
//           | "Bool" | "Int" | ifThenElse | let | intExp | negExp | varExp
//           | lambda | closure | sequence | setExp | CHAOS (rejected)
// label "core-expression"
Reply<LExp> parseCoreExp(const St& s);
// parenExp ::= "(" [expList] ")"      Parens for one item, else TupleExp
Reply<LExp> parseParenExp(const St& s);
// intExp ::= integerLiteral           backtracks as a whole
Reply<LExp> parseIntExp(const St& s);

// ifThenElse ::= "if" exp "then" exp "else" exp
Reply<LExp> parseIfThenElse(const St& s);
// let ::= "let" localDecls "within" exp
Reply<LExp> parseLet(const St& s);
// localDecls ::= [binding (L_Newline binding)*]
Reply<std::vector<syntax::LDecl>> parseLocalDecls(const St& s);
// lambda ::= "\" pattern ("," pattern)* "@" exp
Reply<LExp> parseLambda(const St& s);
// negExp ::= "-" exp
Reply<LExp> parseNegExp(const St& s);

// --- Function calls --------------------------------------------------------------

// callArgs ::= "(" [exp ("," exp)*] ")", not followed by "="   backtracks as a whole
Reply<std::vector<LExp>> parseCallArgs(const St& s);
// funCall ::= varExp callArgs+ | CHAOS callArgs+              backtracks as a whole
Reply<LExp> parseFunCall(const St& s);
// The application postfix: callArgs+ after any operand; the CallFunction is
// located at the token after the groups.
Reply<UnaryAction<LExp>> parseCallPostfix(const St& s);

// --- Sets, ranges, comprehensions, sequences ---------------------------------------

// setExp ::= "{" rangeWithComprehension "}"
Reply<LExp> parseSetExp(const St& s);
// closure ::= "{|" [exp ("," exp)*] [comprehension] "|}"
Reply<LExp> parseClosure(const St& s);
// sequence ::= "<" rangeWithComprehension ">"; the contents are read again
// under a bound on ">" operators when the closing ">" is missing
Reply<LExp> parseSequence(const St& s);

// The contents of a set or a sequence: a labelled range and, when a "|"
// follows, the comprehension items.
struct RangeWithComprehension {
  syntax::LRange range;
  std::optional<std::vector<syntax::LCompGen>> comprehension;
};
// rangeWithComprehension ::= range [comprehension]
Reply<RangeWithComprehension> parseRangeWithComprehension(const St& s);
// range ::= dotExp_noPrefix ".." dotExp_noPrefix | dotExp_noPrefix ".."
//         | [dotExp_noPrefix ("," dotExp_noPrefix)*]
Reply<syntax::Range> parseRange(const St& s);

// comprehension ::= "|" [compItem ("," compItem)*]
Reply<std::vector<syntax::LCompGen>> parseComprehension(const St& s);
// compItem ::= pattern "<-" dotExp_noPrefix (backtracks as a whole) | guard
Reply<syntax::LCompGen> parseCompItem(const St& s);
// guard ::= dotExp_noPrefix   (a labelled Guard)
Reply<syntax::LCompGen> parseGuard(const St& s);

// The ">" entry of the comparison level: a ">" is the operator only when an
// expression follows it and the bound of a sequence's second reading allows
// it; otherwise it is left, untouched, for the sequence to close.
Reply<BinaryAction<LExp>> parseGtOp(const St& s);

// --- Process term and prefix -----------------------------------------------------

// procTerm ::= the seven replicated operators | prefixExp
// label "parseProcReplicatedExp"
Reply<LExp> parseProcReplicatedExp(const St& s);
// prefixExp ::= exp_noProc [commField* "->" procTerm]; without the tail the
// head itself
Reply<LExp> parsePrefixExp(const St& s);
// commField ::= "?" pattern [":" exp_noProc] | "!" exp_noProc
// label "communication field"
Reply<syntax::LCommField> parseCommField(const St& s);

}  // namespace tarnik::parser
