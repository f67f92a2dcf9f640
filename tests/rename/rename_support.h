// Helpers of the renamer's tests: renaming a snippet on the large stack, and
// compact dumps of the renamed identifiers and of scoping errors.
//
// The identifier dump lists every identifier occurrence of the renamed
// tree in pre-order, separated by blanks. A binding occurrence (the node
// its UniqueIdent names as bindingSide) is written in full, as
//   name=number:newName:Kind:Mode:Bind
// with the kind without its "ID", the Prolog mode G (ground) or V
// (variable) and the binding kind L (let-bound) or N (not let-bound);
// every other occurrence as name=number. A variable pattern that became a
// constructor pattern is marked with a leading "!".
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <variant>

#include "lexer/lexer.h"
#include "parser/parser.h"
#include "rename/rename.h"
#include "support/big_stack.h"
#include "support/fatal.h"
#include "syntax/srcloc.h"
#include "syntax/walk.h"

namespace tarnik::rename_test {

using namespace tarnik::syntax;
using rename::RenameError;
using rename::RenameResult;
using rename::Renamed;

// A snippet lexed, parsed and renamed; the tokens stay with the trees.
struct RenameRun {
  lexer::TokenList tokens;
  std::optional<Module<FromParser>> parsed;
  std::optional<RenameResult> result;
  std::string failure;  // a lexical, syntax or fatal error

  bool renamed() const { return result && result->index() == 1; }
  const Renamed& ok() const { return std::get<1>(*result); }
  const RenameError& error() const { return std::get<0>(*result); }
};

inline std::unique_ptr<RenameRun> renameText(const std::string& src, bool reset = false) {
  auto run = std::make_unique<RenameRun>();
  lexer::LexResult lexed = lexer::lexPlain(src);
  if (auto* e = std::get_if<lexer::LexError>(&lexed)) {
    run->failure = "lexError " + e->lexEMsg;
    return run;
  }
  run->tokens = std::get<lexer::TokenList>(std::move(lexed));
  support::runOnLargeStack([&] {
    try {
      parser::ParseResult p = parser::parse("test.csp", run->tokens.tokens);
      if (auto* e = std::get_if<parser::ParseError>(&p)) {
        run->failure = "parseError" + e->parseErrorMsg;
        return;
      }
      run->parsed = std::get<1>(std::move(p));
      run->result = reset ? rename::renameModuleReset(*run->parsed) : rename::renameModule(*run->parsed);
    } catch (const support::FatalError& e) {
      run->failure = std::string("fatal ") + e.what();
    }
  });
  return run;
}

inline std::string kindName(IDType t) {
  std::string n(conName(t));
  return n.substr(0, n.size() - 2);
}

// Every identifier of a renamed tree, as the header says.
template <class V>
std::string identDump(const V& tree) {
  std::ostringstream out;
  bool first = true;
  const auto put = [&](const LIdent& l, bool constr) {
    if (!first) out << ' ';
    first = false;
    if (constr) out << '!';
    const auto* u = std::get_if<UIdent>(&l.unLabel().alt);
    if (!u) {
      out << unIdent(l.unLabel()) << "=?";
      return;
    }
    const UniqueIdent& i = *u->uniqueIdent;
    out << i.realName << '=' << i.uniqueIdentId;
    if (i.bindingSide == l.nodeId())
      out << ':' << i.newName << ':' << kindName(i.idType) << ':'
          << (i.prologMode == PrologMode::PrologGround ? 'G' : 'V') << ':'
          << (i.bindType == BindType::LetBound ? 'L' : 'N');
  };
  // Constructor patterns are found first, then every identifier in order.
  std::vector<NodeId> constrs;
  visitPreOrder<ConstrPat>(tree, [&](const ConstrPat& c) { constrs.push_back(c.ident.nodeId()); });
  visitPreOrder<LIdent>(tree, [&](const LIdent& l) {
    put(l, std::find(constrs.begin(), constrs.end(), l.nodeId()) != constrs.end());
  });
  return out.str();
}

// A scoping error as "message @line:col-line:col" (start and end of its
// location).
inline std::string errorLine(const RenameError& e) {
  const SrcLoc& l = e.renameErrorLoc;
  if (std::holds_alternative<NoLocation>(l.alt)) return e.renameErrorMsg + " @-";
  return e.renameErrorMsg + " @" + std::to_string(getStartLine(l)) + ":" + std::to_string(getStartCol(l)) + "-" +
         std::to_string(getEndLine(l)) + ":" + std::to_string(getEndCol(l));
}

// The identifier dump of a snippet's renaming, or its error line.
inline std::string outcome(const std::string& src, bool reset = false) {
  const auto run = renameText(src, reset);
  if (!run->failure.empty()) return run->failure;
  if (!run->renamed()) return errorLine(run->error());
  return identDump(run->ok().module);
}

}  // namespace tarnik::rename_test
