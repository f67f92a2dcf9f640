// Expressions and processes. Only lambdas, lets, generators and prefixes
// open scopes; every other operand is renamed in the scope of its
// expression, in the order of the node's fields unless noted.
#include "rename/renamer.h"
#include "support/fatal.h"

namespace tarnik::rename {

using namespace syntax;

void Renamer::renameExp(const Exp& e) {
  std::visit([this](const auto& a) { exp(a); }, e.alt);
}

void Renamer::renameAll(const std::vector<LExp>& es) {
  for (const LExp& e : es) renameExp(e.unLabel());
}

void Renamer::renameArgs(const std::vector<std::vector<LExp>>& groups) {
  for (const std::vector<LExp>& g : groups) renameAll(g);
}

void Renamer::renameRange(const LRange& r) {
  std::visit(
      [this](const auto& a) {
        using A = std::remove_cvref_t<decltype(a)>;
        if constexpr (std::is_same_v<A, RangeEnum>) {
          renameAll(a.elems);
        } else if constexpr (std::is_same_v<A, RangeClosed>) {
          renameExp(a.from.unLabel());
          renameExp(a.to.unLabel());
        } else {
          renameExp(a.from.unLabel());
        }
      },
      r.unLabel().alt);
}

// A generator's expression is renamed before its pattern is bound, so it
// sees the generators before it but not its own variables.
void Renamer::renameGenerator(const CompGen& g) {
  if (const auto* gen = std::get_if<Generator>(&g.alt)) {
    renameExp(gen->exp.unLabel());
    bindPattern(gen->pat.unLabel());
  } else {
    renameExp(std::get<Guard>(g.alt).exp.unLabel());
  }
}

void Renamer::exp(const Var& v) { s_.useIdent(v.ident); }

// Comprehensions: the generators first, though written after the range.
void Renamer::exp(const SetExp& v) {
  if (v.comprehension)
    renameGenerators(*v.comprehension, [&] { renameRange(v.range); });
  else
    renameRange(v.range);
}
void Renamer::exp(const ListExp& v) {
  if (v.comprehension)
    renameGenerators(*v.comprehension, [&] { renameRange(v.range); });
  else
    renameRange(v.range);
}
void Renamer::exp(const ClosureComprehension& v) {
  renameGenerators(v.parts->second, [&] { renameAll(v.parts->first); });
}

void Renamer::exp(const Let& v) { renameLet(v); }

// One scope for all declarations, which may refer to one another in any
// order; the modes set for the second pass stay set afterwards.
void Renamer::renameLet(const Let& v) {
  s_.localScope([&] {
    s_.setModes(PrologMode::PrologGround, BindType::LetBound);
    for (const LDecl& d : v.decls) bindDecl(d);
    s_.setModes(PrologMode::PrologVariable, BindType::NotLetBound);
    for (const LDecl& d : v.decls) renameDecl(d);
    renameExp(v.body.unLabel());
  });
}

void Renamer::exp(const Ifte& v) {
  renameExp(v.cond.unLabel());
  renameExp(v.thenExp.unLabel());
  renameExp(v.elseExp.unLabel());
}
void Renamer::exp(const CallFunction& v) {
  renameExp(v.fun.unLabel());
  renameArgs(v.args);
}
void Renamer::exp(const CallBuiltIn& v) { renameArgs(v.args); }
void Renamer::exp(const Lambda& v) {
  s_.localScope([&] {
    for (const LPattern& p : v.params) bindPattern(p.unLabel());
    renameExp(v.body.unLabel());
  });
}
void Renamer::exp(const TupleExp& v) { renameAll(v.elems); }
void Renamer::exp(const Parens& v) { renameExp(v.inner.unLabel()); }
void Renamer::exp(const AndExp& v) {
  renameExp(v.left.unLabel());
  renameExp(v.right.unLabel());
}
void Renamer::exp(const OrExp& v) {
  renameExp(v.left.unLabel());
  renameExp(v.right.unLabel());
}
void Renamer::exp(const NotExp& v) { renameExp(v.operand.unLabel()); }
void Renamer::exp(const NegExp& v) { renameExp(v.operand.unLabel()); }
void Renamer::exp(const Fun1& v) { renameExp(v.operand.unLabel()); }
void Renamer::exp(const Fun2& v) {
  renameExp(v.left.unLabel());
  renameExp(v.right.unLabel());
}
void Renamer::exp(const DotTuple& v) { renameAll(v.elems); }
void Renamer::exp(const Closure& v) { renameAll(v.elems); }

// --- Processes -------------------------------------------------------------

void Renamer::exp(const ProcSharing& v) {
  renameExp(v.alphabet.unLabel());
  renameExp(v.left.unLabel());
  renameExp(v.right.unLabel());
}
void Renamer::exp(const ProcAParallel& v) {
  renameExp(v.leftAlphabet.unLabel());
  renameExp(v.rightAlphabet.unLabel());
  renameExp(v.left.unLabel());
  renameExp(v.right.unLabel());
}
void Renamer::exp(const ProcLinkParallel& v) {
  renameLinkList(v.links);
  renameExp(v.left.unLabel());
  renameExp(v.right.unLabel());
}
void Renamer::exp(const ProcException& v) {
  renameExp(v.alphabet.unLabel());
  renameExp(v.left.unLabel());
  renameExp(v.right.unLabel());
}

// The pairs first, then the process, which never sees the generators'
// variables.
void Renamer::exp(const ProcRenaming& v) {
  const auto pairs = [&] {
    for (const LRename& r : *v.renames) {
      renameExp(r.unLabel().from.unLabel());
      renameExp(r.unLabel().to.unLabel());
    }
  };
  if (v.gens)
    renameGenerators(v.gens->unLabel(), pairs);
  else
    pairs();
  renameExp(v.proc.unLabel());
}

void Renamer::renameLinks(const std::vector<LLink>& links) {
  for (const LLink& l : links) {
    renameExp(l.unLabel().left.unLabel());
    renameExp(l.unLabel().right.unLabel());
  }
}

void Renamer::renameLinkList(const LLinkList& l) {
  if (const auto* links = std::get_if<Links>(&l.unLabel().alt)) {
    renameLinks(links->links);
  } else {
    const auto& c = std::get<LinkListComprehension>(l.unLabel().alt);
    renameGenerators(c.gens, [&] { renameLinks(c.links); });
  }
}

void Renamer::exp(const ProcRepSequence& v) {
  renameGenerators(v.gens.unLabel(), [&] { renameExp(v.proc.unLabel()); });
}
void Renamer::exp(const ProcRepInternalChoice& v) {
  renameGenerators(v.gens.unLabel(), [&] { renameExp(v.proc.unLabel()); });
}
void Renamer::exp(const ProcRepExternalChoice& v) {
  renameGenerators(v.gens.unLabel(), [&] { renameExp(v.proc.unLabel()); });
}
void Renamer::exp(const ProcRepInterleave& v) {
  renameGenerators(v.gens.unLabel(), [&] { renameExp(v.proc.unLabel()); });
}
// The alphabet may use the generators' variables.
void Renamer::exp(const ProcRepAParallel& v) {
  renameGenerators(v.gens.unLabel(), [&] {
    renameExp(v.alphabet.unLabel());
    renameExp(v.proc.unLabel());
  });
}
// The links and the synchronisation set come before the generators and
// cannot use their variables.
void Renamer::exp(const ProcRepLinkParallel& v) {
  renameLinkList(v.links);
  renameGenerators(v.gens.unLabel(), [&] { renameExp(v.proc.unLabel()); });
}
void Renamer::exp(const ProcRepSharing& v) {
  renameExp(v.alphabet.unLabel());
  renameGenerators(v.gens.unLabel(), [&] { renameExp(v.proc.unLabel()); });
}

// The inputs are visible in every later field and in the continuation.
void Renamer::renameCommField(const LCommField& f) {
  std::visit(
      [this](const auto& a) {
        using A = std::remove_cvref_t<decltype(a)>;
        if constexpr (std::is_same_v<A, InComm>) {
          bindPattern(a.pat.unLabel());
        } else if constexpr (std::is_same_v<A, InCommGuarded>) {
          renameExp(a.set.unLabel());
          bindPattern(a.pat.unLabel());
        } else {
          renameExp(a.exp.unLabel());
        }
      },
      f.unLabel().alt);
}

void Renamer::exp(const PrefixExp& v) {
  s_.localScope([&] {
    renameExp(v.channel.unLabel());
    for (const LCommField& f : v.commFields) renameCommField(f);
    renameExp(v.proc.unLabel());
  });
}

// Forms the parser never builds.
void Renamer::exp(const PrefixI&) { support::fatalError("Rename : no match for PrefixI"); }
void Renamer::exp(const LetI&) { support::fatalError("Rename : no match for LetI"); }
void Renamer::exp(const LambdaI&) { support::fatalError("Rename : no match for LambdaI"); }
void Renamer::exp(const ExprWithFreeNames&) { support::fatalError("Rename : no match for ExprWithFreeNames"); }

}  // namespace tarnik::rename
