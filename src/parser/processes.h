// Process expressions with alphabets, links, replicators and renamings: the
// bracketed entries of the process operator table, the seven replicated
// operators of the process term, and the renaming postfix of the value table.
//
// Everything here is a production over the shared parser state; the
// operator entries yield combining actions that the table builder runs once
// the right operand has been read.
#pragma once

#include "parser/facility.h"
#include "parser/optable.h"
#include "syntax/ast.h"

namespace tarnik::parser {

// --- Bracketed infix entries of procOpTable (all AssocLeft) ---------------

// Level 0: P "[" A "||" B "]" Q  -> ProcAParallel; backtracks as a whole.
OperatorEntry procAParallelEntry();
// Level 1: P "[" links "]" Q     -> ProcLinkParallel; backtracks as a whole.
OperatorEntry procLinkParallelEntry();
// Level 2: P "[|" A "|]" Q       -> ProcSharing; backtracks as a whole.
OperatorEntry procSharingEntry();
// Level 10: P "[|" A "|>" Q      -> ProcException; committed after "[|".
OperatorEntry procExceptionEntry();

// --- Renaming postfix of valueOpTable (level 1) ---------------------------

// One or more "[[" renamings ["|" comprehension] "]]" after an operand.
OperatorEntry renamingPostfixEntry();

// --- Replicated operators: alternatives 1-7 of parseProcReplicatedExp -----

// ";" items "@" body, "|~|" ..., "[]" ..., "|||" ...
Reply<LExp> parseProcRepSequence(const St& s);
Reply<LExp> parseProcRepInternalChoice(const St& s);
Reply<LExp> parseProcRepExternalChoice(const St& s);
Reply<LExp> parseProcRepInterleave(const St& s);
// "||" items "@" "[" alphabet "]" body
Reply<LExp> parseProcRepAParallel(const St& s);
// "[" links "]" items "@" body
Reply<LExp> parseProcRepLinkParallel(const St& s);
// "[|" alphabet "|]" items "@" body
Reply<LExp> parseProcRepSharing(const St& s);

// --- Shared pieces ---------------------------------------------------------

// replicator ::= [repItem ("," repItem)*] "@"
Reply<std::vector<syntax::LCompGen>> parseReplicator(const St& s);
// linkList ::= "[" [link ("," link)*] [comprehension] "]"
Reply<syntax::LinkList> parseLinkList(const St& s);

}  // namespace tarnik::parser
