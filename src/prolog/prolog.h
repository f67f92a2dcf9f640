// The Prolog translation of a renamed module: the fact file's documents
// (header, result fact, directives, version facts, declaration, pragma,
// comment and symbol facts) and the single terms of an expression or a
// declaration.
//
// The translations walk the tree recursively: call them on the large stack
// the front end runs on (support/big_stack.h). Internal inconsistencies
// (a tree the renamer did not process) raise support::FatalError.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "prolog/normalised_variables.h"
#include "rename/rename.h"
#include "support/document.h"
#include "syntax/ast.h"

namespace tarnik::prolog {

// The translator's version and the front end's, as the facts write them.
inline constexpr std::array<int, 4> toPrologVersion{0, 6, 1, 1};
inline constexpr std::array<int, 4> frontEndVersion{0, 11, 0, 1};

// The three lines at the top of every fact file and result file.
support::Doc defaultHeader();

// defaultHeader above the fact 'parseResult'(Status,Message,Line,Column,Offset).
support::Doc mkResult(std::string_view status, std::string_view message, std::int64_t line, std::int64_t column,
                      std::int64_t offset);

// Appends below `out`: with `full`, the ten dynamic-predicate directives,
// the front end's two version facts, the declaration facts, the pragma
// facts and the comment facts; otherwise the declaration facts alone.
// The variables of the names in `moved` are written as it says. Long lists
// of facts are made in runs on several threads, which `out` keeps apart.
void cspToProlog(support::DocColumn& out, const syntax::Module<syntax::FromRenaming>& m, bool full,
                 const MovedVariables& moved = {});

// Appends below `out` one symbol fact per entry of the renamer's
// identDefinition table, in ascending node-id order.
void mkSymbolTable(support::DocColumn& out, const rename::RenameInfo& info);

// The term of an expression followed by ".", on one line.
support::Doc expressionFact(const syntax::LExp& e);

// The facts of one declaration, one a line, in order.
support::Doc declarationFacts(const syntax::LDecl& d);

}  // namespace tarnik::prolog
