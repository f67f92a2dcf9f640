// Expressions and processes, with their companions: ranges, communication
// fields, links, renamings and comprehension generators. Each alternative
// has one fixed layout; parentheses come only from Parens nodes and from
// the layouts themselves.
#include <type_traits>

#include "pretty/printer.h"
#include "support/fatal.h"

namespace tarnik::pretty::detail {

using namespace syntax;

namespace {

// The operand an expression's text begins with, for the forms that begin
// with one. Chains of operators make trees as deep as the chain is long,
// down their left operands: those are walked in a loop, not by recursion.
const LExp* leftOperand(const Exp& e) {
  return std::visit(
      [](const auto& a) -> const LExp* {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, Fun2> || std::is_same_v<A, AndExp> || std::is_same_v<A, OrExp> ||
                      std::is_same_v<A, ProcSharing> || std::is_same_v<A, ProcAParallel> ||
                      std::is_same_v<A, ProcLinkParallel> || std::is_same_v<A, ProcException>) {
          return &a.left;
        } else if constexpr (std::is_same_v<A, ProcRenaming>) {
          return &a.proc;
        } else if constexpr (std::is_same_v<A, CallFunction>) {
          return &a.fun;
        } else if constexpr (std::is_same_v<A, DotTuple>) {
          return a.elems.empty() ? nullptr : &a.elems.front();
        } else if constexpr (std::is_same_v<A, PrefixExp> || std::is_same_v<A, PrefixI>) {
          return &a.channel;
        } else if constexpr (std::is_same_v<A, ExprWithFreeNames>) {
          return &a.exp;
        } else {
          return nullptr;
        }
      },
      e.alt);
}

// The expression e's text begins with: its innermost left operand.
const Exp& leftEnd(const Exp& e) {
  const Exp* at = &e;
  while (const LExp* left = leftOperand(*at)) at = &left->unLabel();
  return *at;
}

// Whether the text of e begins with a minus sign: a negative literal at
// its left end.
bool startsWithMinus(const Exp& e) {
  const Exp& end = leftEnd(e);
  if (const auto* n = std::get_if<IntExp>(&end.alt)) return sgn(n->value) < 0;
  if (const auto* v = std::get_if<Var>(&end.alt)) {
    const Ident& i = v->ident.unLabel();
    const std::string& name =
        std::holds_alternative<PlainIdent>(i.alt) ? *std::get<PlainIdent>(i.alt).unIdent : unUIdent(i).newName;
    return !name.empty() && name.front() == '-';
  }
  return false;
}

// Whether the text of e begins with the literal 0. The parser reads a
// minus sign before a literal as part of the literal, so the negation of
// 0 + 2 (written - -0 + 2) reads back only with the zero written -0.
bool startsWithZero(const Exp& e) {
  const auto* n = std::get_if<IntExp>(&leftEnd(e).alt);
  return n != nullptr && sgn(n->value) == 0;
}

// A blank before the minus sign. One after it where the operand begins
// with a minus sign too ("--" starts a comment), and the zero an operand
// begins with written -0.
void printNegation(Row& r, const LExp& operand) {
  r.text(Join::Beside, " -");
  if (startsWithZero(operand.unLabel())) {
    r.text(Join::Space, "-").add(Join::Beside, operand);
  } else {
    r.add(startsWithMinus(operand.unLabel()) ? Join::Space : Join::Beside, operand);
  }
}

// The argument groups of a call: each the comma list of its expressions in
// parentheses, glued to what stands before.
void argumentGroups(Row& r, const std::vector<std::vector<LExp>>& groups) {
  for (const std::vector<LExp>& g : groups) bracketedList(r, "(", Join::Beside, g, ")");
}

// What follows the left operand of a form that begins with one.
void printRest(Row& r, const Exp& e) {
  std::visit(
      [&r](const auto& a) {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, Fun2>) {
          r.add(Join::Space, a.op).add(Join::Space, a.right);
        } else if constexpr (std::is_same_v<A, AndExp>) {
          r.text(Join::Space, "and").add(Join::Space, a.right);
        } else if constexpr (std::is_same_v<A, OrExp>) {
          r.text(Join::Space, "or").add(Join::Space, a.right);
        } else if constexpr (std::is_same_v<A, ProcSharing>) {
          r.text(Join::Beside, "[|").add(Join::Space, a.alphabet).text(Join::Space, "|]").add(Join::Beside, a.right);
        } else if constexpr (std::is_same_v<A, ProcAParallel>) {
          r.text(Join::Beside, "[");
          r.group(Join::Beside, [&a](Row& g) {
            g.add(Join::Beside, a.leftAlphabet).text(Join::Space, "||").add(Join::Space, a.rightAlphabet);
          });
          r.text(Join::Beside, "]").add(Join::Beside, a.right);
        } else if constexpr (std::is_same_v<A, ProcLinkParallel>) {
          r.add(Join::Beside, a.links).add(Join::Beside, a.right);
        } else if constexpr (std::is_same_v<A, ProcRenaming>) {
          r.group(Join::Beside, [&a](Row& g) {
            g.text(Join::Beside, "[[");
            commaList(g, Join::Space, *a.renames);
            if (a.gens) {
              g.text(Join::Space, "|");
              generators(g, Join::Space, false, a.gens->unLabel());
            }
            g.text(Join::Space, "]]");
          });
        } else if constexpr (std::is_same_v<A, ProcException>) {
          r.text(Join::Space, "[|").add(Join::Space, a.alphabet).text(Join::Space, "|>").add(Join::Space, a.right);
        } else if constexpr (std::is_same_v<A, CallFunction>) {
          argumentGroups(r, a.args);
        } else if constexpr (std::is_same_v<A, DotTuple>) {
          for (std::size_t i = 1; i < a.elems.size(); ++i) r.text(Join::Beside, ".").add(Join::Beside, a.elems[i]);
        } else if constexpr (std::is_same_v<A, PrefixExp> || std::is_same_v<A, PrefixI>) {
          const std::vector<LCommField>& fields = [&a]() -> const std::vector<LCommField>& {
            if constexpr (std::is_same_v<A, PrefixI>) {
              return *a.commFields;
            } else {
              return a.commFields;
            }
          }();
          for (const LCommField& f : fields) r.add(Join::Beside, f);
          r.text(Join::Space, "->").add(Join::Space, a.proc);
        } else if constexpr (std::is_same_v<A, ExprWithFreeNames>) {
          // the expression alone
        }
      },
      e.alt);
}

// A replicated operator: its word, the generators in the replicator form,
// "@", and what follows it.
template <class Body>
void replicated(Row& r, std::string_view op, const LCompGenList& gens, Body&& body) {
  r.text(Join::Beside, op);
  generators(r, Join::Space, true, gens.unLabel());
  r.text(Join::Space, "@");
  body(r);
}

// let: the declarations on lines of their own below "let", every one but
// the last followed by the separator (a zero-length text above another
// nested by 4, which becomes four blanks at the end of the line), then
// "within" and the body.
void printLet(Row& r, const std::vector<LDecl>& decls, const LExp& body) {
  Doc v = nest(2, text("let"));
  for (std::size_t i = 0; i < decls.size(); ++i) {
    Doc d = declDoc(decls[i].unLabel());
    if (i + 1 < decls.size()) d.appendBeside(above(text(""), nest(4, text(""))));
    v.appendAbove(std::move(d));
  }
  Doc within;
  Row(within, Join::Beside).text(Join::Beside, "within").add(Join::Space, body);
  v.appendAbove(nest(2, std::move(within)));
  r.doc(Join::Beside, std::move(v));
}

// if: three lines, the branches two columns right of "if".
void printIf(Row& r, const Ifte& a) {
  auto line = [](std::string_view word, const LExp& e) {
    Doc d;
    Row(d, Join::Beside).text(Join::Beside, word).add(Join::Space, e);
    return d;
  };
  Doc v = nest(2, line("if", a.cond));
  v.appendAbove(nest(4, line("then", a.thenExp)));
  v.appendAbove(nest(4, line("else", a.elseExp)));
  r.doc(Join::Beside, std::move(v));
}

void printLambda(Row& r, const std::vector<LPattern>& params, const LExp& body) {
  r.text(Join::Beside, "\\");
  commaList(r, Join::Space, params);
  r.text(Join::Space, "@").add(Join::Space, body);
}

// { range } and { range | generators }, and the same for sequences.
void enumeration(Row& r, std::string_view open, std::string_view close, const LRange& range,
                 const std::optional<std::vector<LCompGen>>& comprehension) {
  r.text(Join::Beside, open).add(Join::Space, range);
  if (comprehension) {
    r.text(Join::Space, "|");
    generators(r, Join::Space, false, *comprehension);
  }
  r.text(Join::Space, close);
}

// The forms that do not begin with an operand.
void printOther(Row& r, const Exp& e) {
  std::visit(
      [&r](const auto& a) {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, Var>) {
          r.add(Join::Beside, a.ident);
        } else if constexpr (std::is_same_v<A, IntExp>) {
          print(r, a.value);
        } else if constexpr (std::is_same_v<A, SetExp>) {
          enumeration(r, "{", "}", a.range, a.comprehension);
        } else if constexpr (std::is_same_v<A, ListExp>) {
          enumeration(r, "<", ">", a.range, a.comprehension);
        } else if constexpr (std::is_same_v<A, ClosureComprehension>) {
          r.text(Join::Beside, "{|");
          commaList(r, Join::Space, a.parts->first);
          r.text(Join::Space, "|");
          generators(r, Join::Space, false, a.parts->second);
          r.text(Join::Space, "|}");
        } else if constexpr (std::is_same_v<A, Let> || std::is_same_v<A, LetI>) {
          // The annotated form is never built from source; it takes the
          // layout of let, without its free names.
          printLet(r, a.decls, a.body);
        } else if constexpr (std::is_same_v<A, Ifte>) {
          printIf(r, a);
        } else if constexpr (std::is_same_v<A, CallBuiltIn>) {
          if (a.args.size() != 1) support::fatalError("pPrint Exp: builtin must have exactly one argument");
          r.add(Join::Beside, a.builtIn);
          argumentGroups(r, a.args);
        } else if constexpr (std::is_same_v<A, Lambda> || std::is_same_v<A, LambdaI>) {
          printLambda(r, a.params, a.body);
        } else if constexpr (std::is_same_v<A, Stop>) {
          r.text(Join::Beside, "STOP");
        } else if constexpr (std::is_same_v<A, Skip>) {
          r.text(Join::Beside, "SKIP");
        } else if constexpr (std::is_same_v<A, CTrue>) {
          r.text(Join::Beside, "true");
        } else if constexpr (std::is_same_v<A, CFalse>) {
          r.text(Join::Beside, "false");
        } else if constexpr (std::is_same_v<A, Events>) {
          r.text(Join::Beside, "Events");
        } else if constexpr (std::is_same_v<A, BoolSet>) {
          r.text(Join::Beside, "Bool");
        } else if constexpr (std::is_same_v<A, IntSet>) {
          r.text(Join::Beside, "Int");
        } else if constexpr (std::is_same_v<A, TupleExp>) {
          bracketedList(r, "(", Join::Beside, a.elems, ")");
        } else if constexpr (std::is_same_v<A, Parens>) {
          r.text(Join::Beside, "(").add(Join::Beside, a.inner).text(Join::Beside, ")");
        } else if constexpr (std::is_same_v<A, NotExp>) {
          r.text(Join::Beside, "not").add(Join::Space, a.operand);
        } else if constexpr (std::is_same_v<A, NegExp>) {
          printNegation(r, a.operand);
        } else if constexpr (std::is_same_v<A, Fun1>) {
          // The operand in parentheses; one already in parentheses (#(s))
          // takes no second pair, so that the print prints as itself.
          r.add(Join::Beside, a.op);
          if (std::holds_alternative<Parens>(a.operand.unLabel().alt)) {
            r.add(Join::Beside, a.operand);
          } else {
            r.text(Join::Beside, "(").add(Join::Beside, a.operand).text(Join::Beside, ")");
          }
        } else if constexpr (std::is_same_v<A, Closure>) {
          bracketedList(r, "{|", Join::Space, a.elems, "|}");
        } else if constexpr (std::is_same_v<A, ProcRepSequence>) {
          replicated(r, ";", a.gens, [&a](Row& b) { b.add(Join::Space, a.proc); });
        } else if constexpr (std::is_same_v<A, ProcRepInternalChoice>) {
          replicated(r, "|~|", a.gens, [&a](Row& b) { b.add(Join::Space, a.proc); });
        } else if constexpr (std::is_same_v<A, ProcRepExternalChoice>) {
          replicated(r, "[]", a.gens, [&a](Row& b) { b.add(Join::Space, a.proc); });
        } else if constexpr (std::is_same_v<A, ProcRepInterleave>) {
          replicated(r, "|||", a.gens, [&a](Row& b) { b.add(Join::Space, a.proc); });
        } else if constexpr (std::is_same_v<A, ProcRepAParallel>) {
          replicated(r, "||", a.gens, [&a](Row& b) {
            b.group(Join::Space, [&a](Row& set) {
              set.text(Join::Beside, "[").add(Join::Beside, a.alphabet).text(Join::Beside, "]");
            });
            b.add(Join::Space, a.proc);
          });
        } else if constexpr (std::is_same_v<A, ProcRepLinkParallel>) {
          r.add(Join::Beside, a.links);
          generators(r, Join::Space, true, a.gens.unLabel());
          r.text(Join::Space, "@").add(Join::Space, a.proc);
        } else if constexpr (std::is_same_v<A, ProcRepSharing>) {
          r.text(Join::Beside, "[|").add(Join::Space, a.alphabet).text(Join::Space, "|]");
          generators(r, Join::Space, true, a.gens.unLabel());
          r.text(Join::Space, "@").add(Join::Space, a.proc);
        } else if constexpr (std::is_same_v<A, DotTuple>) {
          // without elements (with some it begins with an operand): nothing
        } else {
          static_assert(std::is_same_v<A, Fun2> || std::is_same_v<A, AndExp> || std::is_same_v<A, OrExp> ||
                        std::is_same_v<A, ProcSharing> || std::is_same_v<A, ProcAParallel> ||
                        std::is_same_v<A, ProcLinkParallel> || std::is_same_v<A, ProcRenaming> ||
                        std::is_same_v<A, ProcException> || std::is_same_v<A, CallFunction> ||
                        std::is_same_v<A, PrefixExp> || std::is_same_v<A, PrefixI> ||
                        std::is_same_v<A, ExprWithFreeNames>);
          support::fatalError("internal error: pretty printer: an operand form outside its chain");
        }
      },
      e.alt);
}

}  // namespace

void print(Row& r, const Exp& e) {
  const LExp* left = leftOperand(e);
  if (left == nullptr) return printOther(r, e);
  // A form that begins with its left operand is that operand's text and
  // its own rest, so a chain is its innermost left operand followed by
  // the rests from the inside out, all in this one row.
  std::vector<const Exp*> chain{&e};
  while (const LExp* next = leftOperand(left->unLabel())) {
    chain.push_back(&left->unLabel());
    left = next;
  }
  r.add(Join::Beside, *left);
  for (auto at = chain.rbegin(); at != chain.rend(); ++at) printRest(r, **at);
}

void print(Row& r, const Range& range) {
  std::visit(
      [&r](const auto& a) {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, RangeEnum>) {
          commaList(r, Join::Beside, a.elems);
        } else if constexpr (std::is_same_v<A, RangeClosed>) {
          r.add(Join::Beside, a.from).text(Join::Beside, "..").add(Join::Beside, a.to);
        } else {
          r.add(Join::Beside, a.from).text(Join::Beside, "..");
        }
      },
      range.alt);
}

void print(Row& r, const CommField& f) {
  std::visit(
      [&r](const auto& a) {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, InComm>) {
          r.text(Join::Beside, "?").add(Join::Beside, a.pat);
        } else if constexpr (std::is_same_v<A, InCommGuarded>) {
          r.text(Join::Beside, "?").add(Join::Beside, a.pat).text(Join::Beside, ":").add(Join::Beside, a.set);
        } else {
          r.text(Join::Beside, "!").add(Join::Beside, a.exp);
        }
      },
      f.alt);
}

void print(Row& r, const Link& l) { r.add(Join::Beside, l.left).text(Join::Space, "<->").add(Join::Space, l.right); }

void print(Row& r, const LinkList& l) {
  // "[]" and "[|" are tokens of their own: a list without links keeps a
  // blank after its bracket, so that it reads back as a link list.
  const auto* links = std::get_if<Links>(&l.alt);
  const bool noLinks = links ? links->links.empty() : std::get<LinkListComprehension>(l.alt).links.empty();
  r.text(Join::Beside, noLinks ? "[ " : "[");
  if (links) {
    commaList(r, Join::Beside, links->links);
  } else {
    const auto& c = std::get<LinkListComprehension>(l.alt);
    r.group(Join::Beside, [&c](Row& g) {
      commaList(g, Join::Beside, c.links);
      g.text(Join::Space, "|");
      generators(g, Join::Space, false, c.gens);
    });
  }
  r.text(Join::Beside, "]");
}

void print(Row& r, const Rename& rn) { r.add(Join::Beside, rn.from).text(Join::Space, "<-").add(Join::Space, rn.to); }

void compGen(Row& r, bool replicatorForm, const CompGen& g) {
  if (const auto* gen = std::get_if<Generator>(&g.alt)) {
    r.add(Join::Beside, gen->pat).text(Join::Space, replicatorForm ? ":" : "<-").add(Join::Space, gen->exp);
  } else {
    r.add(Join::Beside, std::get<Guard>(g.alt).exp);
  }
}

void generators(Row& r, Join j, bool replicatorForm, const std::vector<LCompGen>& gens) {
  punctuated(r, j, ",", Join::Space, gens,
             [replicatorForm](Row& item, const LCompGen& g) { compGen(item, replicatorForm, g.unLabel()); });
}

}  // namespace tarnik::pretty::detail
