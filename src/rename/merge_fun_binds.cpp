// Merging the clauses of functions: the parser makes every clause a FunBind
// of its own, and adjacent clauses of one function become one FunBind here.
#include <algorithm>
#include <iterator>
#include <optional>

#include "rename/rename.h"
#include "rename/renamer.h"
#include "support/fatal.h"
#include "syntax/walk.h"

namespace tarnik::rename {

using namespace syntax;

namespace {

bool sameFunction(const LDecl& a, const LDecl& b) {
  const auto* f = std::get_if<FunBind>(&a.unLabel().alt);
  const auto* g = std::get_if<FunBind>(&b.unLabel().alt);
  return f && g && f->name.unLabel() == g->name.unLabel();
}

const FunCase& getFunCase(const LDecl& d) {
  const auto* f = std::get_if<FunBind>(&d.unLabel().alt);
  if (!f) support::fatalError("mergeFunBinds : internal error");
  if (f->cases.size() != 1) support::fatalError("mergeFunBinds: function already has several cases !");
  return f->cases.front();
}

// group[0] .. group[n - 1] as one declaration.
LDecl joinGroup(const LDecl* group, std::size_t n) {
  if (n == 0) support::fatalError("unreachable : groupBy empty group ?");
  const LDecl& first = group[0];
  const auto* f = std::get_if<FunBind>(&first.unLabel().alt);
  if (!f) return first;
  if (n == 1 && f->cases.size() == 1) return first;  // nothing to join: the node stays shared
  std::vector<FunCase> cases;
  cases.reserve(n);
  for (std::size_t i = 0; i < n; ++i) cases.push_back(getFunCase(group[i]));
  return setNode(first, Decl{FunBind{f->name, std::move(cases)}});
}

// Whether mergeDecls changes anything: two adjacent clauses of one function.
// A FunBind without exactly one clause is passed to mergeDecls too, which
// reports it.
bool needsMerge(const std::vector<LDecl>& decls) {
  for (std::size_t i = 0; i < decls.size(); ++i) {
    if (i + 1 < decls.size() && sameFunction(decls[i], decls[i + 1])) return true;
    if (const auto* f = std::get_if<FunBind>(&decls[i].unLabel().alt); f && f->cases.size() != 1) return true;
  }
  return false;
}

}  // namespace

std::vector<LDecl> mergeDecls(const std::vector<LDecl>& decls) {
  std::vector<LDecl> out;
  out.reserve(decls.size());
  for (std::size_t start = 0; start < decls.size();) {
    std::size_t end = start + 1;
    while (end < decls.size() && sameFunction(decls[start], decls[end])) ++end;
    out.push_back(joinGroup(&decls[start], end - start));
    start = end;
  }
  return out;
}

// As mergeDecls, on several threads: a long module is merged in parts. A
// look at each declaration (and the one before it) reaches into the tree,
// so finding where the groups begin takes most of the time.
std::vector<LDecl> mergeTopLevel(std::vector<LDecl> decls) {
  const std::size_t n = decls.size();
  std::vector<char> continues(n, 0);  // whether decls[k] is a clause of decls[k - 1]'s function
  std::vector<char> found(partCount(n), 0);
  forEachPart(n, [&](std::size_t part, std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to; ++k) {
      continues[k] = k > 0 && sameFunction(decls[k - 1], decls[k]);
      const auto* f = std::get_if<FunBind>(&decls[k].unLabel().alt);
      if (continues[k] || (f && f->cases.size() != 1)) found[part] = 1;
    }
  });
  if (std::find(found.begin(), found.end(), 1) == found.end()) return decls;
  std::vector<std::size_t> starts;
  for (std::size_t k = 0; k < n; ++k)
    if (!continues[k]) starts.push_back(k);
  const std::size_t groups = starts.size();
  starts.push_back(n);
  std::vector<std::vector<LDecl>> parts(partCount(groups));
  forEachPart(groups, [&](std::size_t part, std::size_t from, std::size_t to) {
    parts[part].reserve(to - from);
    for (std::size_t g = from; g < to; ++g) parts[part].push_back(joinGroup(&decls[starts[g]], starts[g + 1] - starts[g]));
  });
  std::vector<LDecl> out;
  out.reserve(groups);
  for (std::vector<LDecl>& p : parts) std::move(p.begin(), p.end(), std::back_inserter(out));
  return out;
}

// Most modules have nothing to merge inside their lets, and most
// declarations have no let to merge in: a look through the tree is much
// cheaper than rewriting it.
std::vector<char> letsToMerge(const std::vector<LDecl>& decls) {
  std::vector<char> toMerge(decls.size(), 0);
  std::vector<char> found(partCount(decls.size()), 0);
  forEachPart(decls.size(), [&](std::size_t part, std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to; ++k) {
      visitPreOrder<Let>(decls[k], [&](const Let& l) { toMerge[k] = toMerge[k] || needsMerge(l.decls); });
      found[part] = found[part] || toMerge[k];
    }
  });
  if (std::find(found.begin(), found.end(), 1) == found.end()) return {};
  return toMerge;
}

std::vector<LDecl> mergeLets(std::vector<LDecl> decls, const std::vector<char>& toMerge) {
  forEachPart(decls.size(), [&](std::size_t, std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to; ++k) {
      if (!toMerge[k]) continue;
      decls[k] = rewriteBottomUp<Exp>(std::move(decls[k]), [](const Exp& e) -> std::optional<Exp> {
        const auto* l = std::get_if<Let>(&e.alt);
        if (!l || !needsMerge(l->decls)) return std::nullopt;
        return Exp{Let{mergeDecls(l->decls), l->body}};
      });
    }
  });
  return decls;
}

std::vector<LDecl> mergeFunBindsIn(std::vector<LDecl> decls) {
  decls = mergeTopLevel(std::move(decls));
  if (const std::vector<char> toMerge = letsToMerge(decls); !toMerge.empty()) decls = mergeLets(std::move(decls), toMerge);
  return decls;
}

Module<FromParser> mergeFunBinds(const Module<FromParser>& m) {
  Module<FromParser> out = m;
  out.moduleDecls = mergeFunBindsIn(m.moduleDecls);
  return out;
}

}  // namespace tarnik::rename
