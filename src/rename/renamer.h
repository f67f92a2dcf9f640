// The renaming walk: binding patterns, the two passes over declarations and
// the renaming of expressions and processes, each as renaming steps over
// Scopes. The walk changes no tree node; the tree is patched from the final
// state afterwards.
#pragma once

#include <functional>
#include <vector>

#include "rename/scopes.h"
#include "syntax/ast.h"

namespace tarnik::rename {

// mergeFunBinds on a module's declarations, and its two halves: merging
// the module's own declaration list, and those of the lets inside
// (letsToMerge tells which declarations have anything to merge in them,
// empty for none, and mergeLets merges in those).
std::vector<syntax::LDecl> mergeFunBindsIn(std::vector<syntax::LDecl> decls);
std::vector<syntax::LDecl> mergeTopLevel(std::vector<syntax::LDecl> decls);
std::vector<char> letsToMerge(const std::vector<syntax::LDecl>& decls);
std::vector<syntax::LDecl> mergeLets(std::vector<syntax::LDecl> decls, const std::vector<char>& toMerge);

// Runs work(part, from, to) for the partCount(n) consecutive parts
// [from, to) of [0, n), which cover it in order: for a large n on several
// threads, each on a large stack and with a node arena of its own (more
// parts than threads); for a small one as one part, on this thread. The
// exception raised first, in time, by any part is raised here: the parts
// keep errors of the input as values, in order, so only a failure of the
// run itself (out of memory, an internal error) gets here.
std::size_t partCount(std::size_t n);
void forEachPart(std::size_t n, const std::function<void(std::size_t part, std::size_t from, std::size_t to)>& work);

// Runs work(slice, first) on consecutive slices of `decls` (`first`: the
// index in `decls` of the slice's first declaration), each a vector of its
// own that work may replace, and puts the slices back in order. A long
// list is cut into slices for several threads, each on a large stack and
// with a node arena of its own; a short one is one slice, on this thread.
// The first exception a slice raises is raised here.
void forEachSlice(std::vector<syntax::LDecl>& decls,
                  const std::function<void(std::vector<syntax::LDecl>& slice, std::size_t first)>& work);

class Renamer {
 public:
  explicit Renamer(Scopes& scopes) : s_(scopes) {}

  // Binds every variable of a pattern, depth first, left to right.
  void bindPattern(const syntax::Pattern& p);
  // First pass over one declaration: binds the names it declares.
  void bindDecl(const syntax::LDecl& d);
  // Second pass over one declaration: renames its bodies.
  void renameDecl(const syntax::LDecl& d);
  void renameExp(const syntax::Exp& e);

 private:
  void renameFunCase(const syntax::FunCase& c);
  void renameTypeDef(const syntax::LTypeDef& t);
  void renameAssert(const syntax::AssertDecl& a);
  void renameAll(const std::vector<syntax::LExp>& es);
  void renameArgs(const std::vector<std::vector<syntax::LExp>>& groups);
  void renameRange(const syntax::LRange& r);
  void renameCommField(const syntax::LCommField& f);
  void renameLinks(const std::vector<syntax::LLink>& links);
  void renameLinkList(const syntax::LLinkList& l);
  void renameLet(const syntax::Let& l);

  // Each generator in a scope of its own, nested in the one before; then
  // inner() inside all of them.
  template <class Inner>
  void renameGenerators(const std::vector<syntax::LCompGen>& gens, Inner&& inner) {
    std::size_t mark = 0;
    for (std::size_t i = 0; i < gens.size(); ++i) {
      const std::size_t m = s_.openScope();
      if (i == 0) mark = m;
      renameGenerator(gens[i].unLabel());
    }
    inner();
    if (!gens.empty()) s_.closeScopes(mark, static_cast<std::uint32_t>(gens.size()));
  }
  void renameGenerator(const syntax::CompGen& g);

  // The expression alternatives.
  void exp(const syntax::Var& v);
  void exp(const syntax::SetExp& v);
  void exp(const syntax::ListExp& v);
  void exp(const syntax::ClosureComprehension& v);
  void exp(const syntax::Let& v);
  void exp(const syntax::Ifte& v);
  void exp(const syntax::CallFunction& v);
  void exp(const syntax::CallBuiltIn& v);
  void exp(const syntax::Lambda& v);
  void exp(const syntax::TupleExp& v);
  void exp(const syntax::Parens& v);
  void exp(const syntax::AndExp& v);
  void exp(const syntax::OrExp& v);
  void exp(const syntax::NotExp& v);
  void exp(const syntax::NegExp& v);
  void exp(const syntax::Fun1& v);
  void exp(const syntax::Fun2& v);
  void exp(const syntax::DotTuple& v);
  void exp(const syntax::Closure& v);
  void exp(const syntax::ProcSharing& v);
  void exp(const syntax::ProcAParallel& v);
  void exp(const syntax::ProcLinkParallel& v);
  void exp(const syntax::ProcRenaming& v);
  void exp(const syntax::ProcException& v);
  void exp(const syntax::ProcRepSequence& v);
  void exp(const syntax::ProcRepInternalChoice& v);
  void exp(const syntax::ProcRepExternalChoice& v);
  void exp(const syntax::ProcRepInterleave& v);
  void exp(const syntax::ProcRepAParallel& v);
  void exp(const syntax::ProcRepLinkParallel& v);
  void exp(const syntax::ProcRepSharing& v);
  void exp(const syntax::PrefixExp& v);
  void exp(const syntax::PrefixI& v);
  void exp(const syntax::LetI& v);
  void exp(const syntax::LambdaI& v);
  void exp(const syntax::ExprWithFreeNames& v);
  // Literals and constants: nothing to rename.
  void exp(const syntax::IntExp&) {}
  void exp(const syntax::Stop&) {}
  void exp(const syntax::Skip&) {}
  void exp(const syntax::CTrue&) {}
  void exp(const syntax::CFalse&) {}
  void exp(const syntax::Events&) {}
  void exp(const syntax::BoolSet&) {}
  void exp(const syntax::IntSet&) {}

  Scopes& s_;
};

}  // namespace tarnik::rename
