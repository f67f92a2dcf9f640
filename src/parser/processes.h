// Process expressions with alphabets, links, replicators and renamings: the
// four bracketed entries of the process operator table, the seven
// replicated operators of the process term, and the renaming postfix of the
// value table.
//
// The entry parsers consume their operator (brackets, alphabets, links) and
// yield the combining action; the table builder runs it once the right
// operand has been read, and it builds the node with the next node id.
#pragma once

#include <vector>

#include "parser/facility.h"
#include "parser/optable.h"
#include "syntax/ast.h"

namespace tarnik::parser {

using ExpAction = BinaryAction<syntax::LExp>;
using ExpPostfixAction = UnaryAction<syntax::LExp>;

// --- Bracketed infix entries of procOpTable (each AssocLeft) ----------------

// Level 0:  "[" dotExp "||" dotExp "]"  -> ProcAParallel; backtracks as a whole.
Reply<ExpAction> parseProcAParallelOp(const St& s);
// Level 1:  linkList                    -> ProcLinkParallel; backtracks as a whole.
Reply<ExpAction> parseProcLinkParallelOp(const St& s);
// Level 2:  "[|" exp "|]"               -> ProcSharing; backtracks as a whole.
Reply<ExpAction> parseProcSharingOp(const St& s);
// Level 10: "[|" exp "|>"               -> ProcException; committed after "[|".
Reply<ExpAction> parseProcExceptionOp(const St& s);

// The combining action of a linked parallel over `links`, located at the
// next token (the right operand's first, or tokenSentinel at the end).
// Consumes nothing and cannot fail.
Reply<ExpAction> mkProcLinkParallel(const St& s, syntax::LLinkList links);

// --- Renaming postfix of valueOpTable (level 1) -----------------------------

// renaming ::= ("[[" [rename ("," rename)*] [comprehension] "]]")+
// Each well-formed bracket wraps the operand in one ProcRenaming, the first
// bracket innermost; a malformed bracket is left unconsumed.
Reply<ExpPostfixAction> parseRenamingPostfix(const St& s);

// --- Replicated operators: alternatives 1 to 7 of parseProcReplicatedExp ----

// ";" replicator exp,  "|~|" ...,  "[]" ...,  "|||" ...
Reply<syntax::LExp> parseProcRepSequence(const St& s);
Reply<syntax::LExp> parseProcRepInternalChoice(const St& s);
Reply<syntax::LExp> parseProcRepExternalChoice(const St& s);
Reply<syntax::LExp> parseProcRepInterleave(const St& s);
// "||" replicator "[" exp "]" exp
Reply<syntax::LExp> parseProcRepAParallel(const St& s);
// linkList replicator exp
Reply<syntax::LExp> parseProcRepLinkParallel(const St& s);
// "[|" exp "|]" replicator exp
Reply<syntax::LExp> parseProcRepSharing(const St& s);

// --- Shared pieces -----------------------------------------------------------

// replicator ::= [repItem ("," repItem)*] "@"
// repItem    ::= pattern (":" | "<-") dotExp  |  guard
Reply<std::vector<syntax::LCompGen>> parseReplicator(const St& s);
// linkList ::= "[" [link ("," link)*] [comprehension] "]"
// link     ::= dotExp "<->" dotExp
Reply<syntax::LinkList> parseLinkList(const St& s);

}  // namespace tarnik::parser
