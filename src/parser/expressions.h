// Value and process expressions: the entry points every declaration uses,
// the dotted tuple, the two operator tables, core expressions, prefixes,
// calls, sets, ranges, comprehensions, sequences, let, if, lambda and
// negation.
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
// dotTuple(p) ::= p ("." p)*; one element is returned unchanged
Reply<LExp> parseDotTuple(const St& s, ExpParser element);
// The dotted exp_noPrefix that alphabets, generators, guards, links, renamings,
// range bounds and set elements read.
Reply<LExp> parseDotExp_noPrefix(const St& s);
// expList ::= exp ("," exp)*
Reply<std::vector<LExp>> parseExpList(const St& s);

// procOpExp ::= the process table over parseProcReplicatedExp
Reply<LExp> parseProcOpExp(const St& s);
// valueOpExp ::= the value table over parseCoreExp
Reply<LExp> parseValueOpExp(const St& s);

// --- Operator tables (constants, built once) -----------------------------------

const ExpOperatorTable& valueOpTable();  // 9 levels, application tightest
const ExpOperatorTable& procOpTable();   // 12 levels, alphabetised parallel tightest
const ExpOperatorTable& fullOpTable();   // valueOpTable's levels, then procOpTable's

// An infix entry that turns the operator token into a BuiltIn node and builds
// a Fun2 (always without location) once both operands are read.
ExpOperatorEntry mkFun2Operator(lexer::PrimToken cls, syntax::Const k);

// --- Core expressions ------------------------------------------------------------

// coreExp ::= parenExp | funCall | keyword | ifThenElse | let | intExp
//           | negExp | var | lambda | closure | sequence | set | CHAOS (rejected)
// label "core-expression"
Reply<LExp> parseCoreExp(const St& s);

// --- Process term and prefix -----------------------------------------------------

// procTerm ::= the seven replicated operators | prefixExp
// label "parseProcReplicatedExp"
Reply<LExp> parseProcReplicatedExp(const St& s);
// prefixExp ::= exp_noProc [commField* "->" procTerm]
Reply<LExp> parsePrefixExp(const St& s);

// --- Comprehensions, shared with link lists, renamings and replicators ----------

// comprehension ::= "|" [compItem ("," compItem)*]
Reply<std::vector<syntax::LCompGen>> parseComprehension(const St& s);
// guard ::= dotExp_noPrefix   (a labelled Guard)
Reply<syntax::LCompGen> parseGuard(const St& s);

// The contents of a set or a sequence: a labelled range and, when a "|"
// follows, the comprehension items.
struct RangeWithComprehension {
  syntax::LRange range;
  std::optional<std::vector<syntax::LCompGen>> comprehension;
};
// rangeWithComprehension ::= range [comprehension]
Reply<RangeWithComprehension> parseRangeWithComprehension(const St& s);

}  // namespace tarnik::parser
