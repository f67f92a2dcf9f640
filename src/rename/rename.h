// The renamer: binds every identifier of a parsed module to a UniqueIdent
// with a unique number and a unique new name, merges the adjacent clauses
// of functions, and reports the first scoping error as a RenameError.
//
// The renamed module's locations refer to the token list of the parsed
// module (driver::ParsedModule keeps the two together), so the parsed
// module's tokens must live as long as the renamed module. Renaming
// recurses as deep as the tree nests: run it on the front end's large-stack
// thread (support/big_stack.h).
#pragma once

#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "lexer/token.h"
#include "rename/rename_info.h"
#include "syntax/ast.h"

namespace tarnik::rename {

// A scoping error: the message and where the offending occurrence stands.
// It keeps its own copies of the tokens its location refers to, so it
// outlives the token list it came from.
struct RenameError {
  std::string renameErrorMsg;
  syntax::SrcLoc renameErrorLoc;

  RenameError() = default;
  RenameError(std::string msg, const syntax::SrcLoc& loc);

  bool operator==(const RenameError& o) const {
    return renameErrorMsg == o.renameErrorMsg && renameErrorLoc == o.renameErrorLoc;
  }

 private:
  struct OwnTokens;
  std::shared_ptr<const OwnTokens> tokens_;
};

// "RenameError {renameErrorMsg = \"...\", renameErrorLoc = <location>}"
std::string recordNotation(const RenameError& e);

// A RenameError raised at the renamer's boundary.
struct RenameException : std::exception {
  RenameError err;
  explicit RenameException(RenameError e) : err(std::move(e)) {}
  const char* what() const noexcept override { return err.renameErrorMsg.c_str(); }
};

struct Renamed {
  syntax::Module<syntax::FromRenaming> module;
  RenameInfo info;
};
using RenameResult = std::variant<RenameError, Renamed>;

// Merges the clauses, binds the top-level names, renames every body and
// patches the tree: every identifier becomes a UIdent, and a variable
// pattern that names a channel or constructor becomes a ConstrPat. The
// renamed module shares every subtree that renaming leaves unchanged.
RenameResult renameModule(const syntax::Module<syntax::FromParser>& m);

// The same, except that the tree's identifiers carry their written name as
// newName and variable patterns stay VarPat; the returned state is
// renameModule's.
RenameResult renameModuleReset(const syntax::Module<syntax::FromParser>& m);

// The same for a module handed over: the nodes it alone holds are patched
// in place instead of copied, so the renaming takes little memory beyond
// its state. The results are the same.
RenameResult renameModule(syntax::Module<syntax::FromParser>&& m);
RenameResult renameModuleReset(syntax::Module<syntax::FromParser>&& m);

// Joins each run of adjacent clauses of one function, in the module's
// declarations and in every let, into one FunBind with the first clause's
// label and name. Every FunBind must arrive with exactly one clause.
syntax::Module<syntax::FromParser> mergeFunBinds(const syntax::Module<syntax::FromParser>& m);
std::vector<syntax::LDecl> mergeDecls(const std::vector<syntax::LDecl>& decls);

// The names a module may use without declaring them.
const std::vector<std::string_view>& builtInsRename();

}  // namespace tarnik::rename
