/*
 * Walks a renamed syntax tree recursively and writes it as Prolog terms through one TermWriter,
 * piece by piece, so the order of calls is the order of arguments in the output. te, tp and td
 * pick the rule for an expression, a pattern or a declaration by its alternative; term and the arg
 * overloads write the parts and call back into the walk. The state shared along the way is the
 * nesting depth, the map of moved variables and the flag that tells whether declarations become
 * facts or elements of a let's list. A node without a term form raises a fatal error in the middle
 * of the walk.
 */
#include "prolog/translator.h"

#include <string>
#include <variant>

#include "support/fatal.h"
#include "syntax/record_notation.h"
#include "syntax/walk.h"

namespace tarnik::prolog {

using namespace syntax;

std::string_view builtinSpelling(Const c) { return constSpelling(c); }

// Decides which operators carry a source location in their term. exp(CallBuiltIn) writes that
// location as the first argument, exp(Fun2) as the last; a built-in not listed here gets none.
bool isProcessBuiltin(Const c) {
  switch (c) {
    case Const::F_Interleave:
    case Const::F_Interrupt:
    case Const::F_Timeout:
    case Const::F_CHAOS:
    case Const::F_ExtChoice:
    case Const::F_IntChoice:
    case Const::F_Sequential:
    case Const::F_Hiding:
      return true;
    default:
      return false;
  }
}

// A level of te or tp takes at most a few hundred bytes of stack (under the
// address sanitizer under a kilobyte), so this many fit the large stack.
constexpr std::size_t kMaxDepth = 1000000;

// Counts one level of nesting for as long as the object lives, so the limit bounds depth and not
// the number of nodes. Level 1000000 is still accepted; the next one raises the error.
Translator::Level::Level(Translator& t) : t_(t) {
  if (++t_.depth_ > kMaxDepth) {
    // Taken back by hand, because the destructor does not run for an object whose constructor
    // throws.
    --t_.depth_;
    support::fatalError("Prolog translation: input nested too deeply");
  }
}

// The comma fold calls arg from left to right, so the arguments come out in the order given. With
// no arguments this would write empty parentheses, so a bare name goes through w_.atom instead.
template <class... Args>
void Translator::term(std::string_view functor, const Args&... args) {
  w_.open(functor);
  (arg(args), ...);
  w_.close();
}

// The whole vector is one argument. An empty one is written as [] and so still holds its place in
// the term.
template <class T>
void Translator::arg(const std::vector<T>& xs) {
  w_.openList();
  for (const T& x : xs) arg(x);
  w_.closeList();
}

// An empty optional writes nothing, not even a comma, so the enclosing term has one argument
// fewer: 'f'(a,b) becomes 'f'(a).
template <class T>
void Translator::arg(const std::optional<T>& x) {
  if (x) arg(*x);
}

// ---------------------------------------------------------------------------
// Locations, comments, pragmas

void Translator::mkSrcLoc(const SrcLoc& l) {
  if (const auto* s = std::get_if<TokSpan>(&l.alt)) {
    const AlexPosn start = s->first().tokenStart;
    const AlexPosn end = ends_.of(s->last());
    w_.open("src_span");
    w_.integer(start.alexLine);
    w_.integer(start.alexCol);
    w_.integer(end.alexLine);
    w_.integer(end.alexCol);
    w_.integer(start.alexPos);
    // The length runs from the start of the first token to the end of the last: with starts at 10
    // and 20 and a last token of length 3 it is 20 + 3 - 10 = 13. Widening comes first, so the sum
    // is taken in 64 bits.
    w_.integer(std::int64_t{s->last().tokenStart.alexPos} + s->last().tokenLen - start.alexPos);
    w_.close();
  } else if (const auto* p = std::get_if<TokPos>(&l.alt)) {
    const AlexPosn start = p->tok().tokenStart;
    // A single token gives line, column, offset and length only, four arguments against the six of
    // src_span.
    w_.open("src_position");
    w_.integer(start.alexLine);
    w_.integer(start.alexCol);
    w_.integer(start.alexPos);
    w_.integer(p->tok().tokenLen);
    w_.close();
  } else if (const auto* f = std::get_if<FixedLoc>(&l.alt)) {
    // The span's order, not the record's: the end before the offset.
    w_.open("src_span");
    w_.integer(f->fixedStartLine);
    w_.integer(f->fixedStartCol);
    w_.integer(f->fixedEndLine);
    w_.integer(f->fixedEndCol);
    w_.integer(f->fixedStartOffset);
    w_.integer(f->fixedLen);
    w_.close();
  } else {
    // An atom stands in for the missing location, so the enclosing term keeps its number of
    // arguments.
    w_.atom("no_loc_info_available");
  }
}

void Translator::mkComment(const Comment& c, const SrcLoc& l) {
  w_.beginFact();
  w_.open("comment");
  // The kind of comment is the functor around its text, which gives
  // 'comment'('lineComment'(Text),Loc). The inner term is closed before the location is written,
  // or the location would land inside it.
  visitAlt(c, [&](const auto& k) {
    using K = std::decay_t<decltype(k)>;
    if constexpr (std::is_same_v<K, LineComment>) {
      w_.open("lineComment");
    } else if constexpr (std::is_same_v<K, BlockComment>) {
      w_.open("blockComment");
    } else {
      w_.open("pragmaComment");
    }
    w_.atom(k.text);
    w_.close();
  });
  mkSrcLoc(l);
  w_.close();
  w_.endFact();
}

void Translator::mkPragma(std::string_view text) {
  w_.beginFact();
  term("pragma", text);
  w_.endFact();
}

// ---------------------------------------------------------------------------
// Identifiers and the symbol table

namespace {

// The name of an identifier in name position: the head of a function
// clause's fact and the names of a transparent declaration.
std::string_view plName(const LIdent& i) {
  const UniqueIdent& u = unUIdent(i.unLabel());
  switch (u.idType) {
    // A variable cannot head a clause or stand in a transparent declaration, so meeting one here
    // is an error; the message shows the whole node.
    case IDType::VarID:
      support::fatalError("plName : " + recordNotation(i));
    // The same choice as in identAsTerm: a transparent function goes by realName, so its
    // declaration and its uses agree.
    case IDType::TransparentID:
      return u.realName;
    default:
      return u.newName;
  }
}

// The words returned here are the fourth argument of the symbol fact, so changing one changes the
// output.
std::string_view symbolKind(const UniqueIdent& u) {
  switch (u.idType) {
    case IDType::VarID:
      return u.prologMode == PrologMode::PrologGround ? "Ident (Groundrep.)" : "Ident (Prolog Variable)";
    case IDType::ChannelID: return "Channel";
    case IDType::NameTypeID: return "Nametype";
    case IDType::FunID: return "Funktion or Process";
    case IDType::ConstrID: return "Constructor of Datatype";
    case IDType::DataTypeID: return "Datatype";
    case IDType::TransparentID: return "Transparent function";
    case IDType::BuiltInID: return "BuiltIn primitive";
  }
  // Reached only by a value that equals none of the enumerators above.
  support::fatalError("internal error: symbolKind");
}

}  // namespace

void Translator::identAsTerm(const LIdent& i) {
  const UniqueIdent& u = unUIdent(i.unLabel());
  switch (u.idType) {
    case IDType::VarID:
      // The mode decides between a Prolog variable, which can be bound, and a quoted atom. A
      // newName of x gives _x in the first case and 'x' in the second.
      if (u.prologMode == PrologMode::PrologVariable) {
        variable(u.newName);
      } else {
        w_.atom(u.newName);
      }
      return;
    case IDType::TransparentID:
      w_.atom(u.realName);
      return;
    default:
      w_.atom(u.newName);
  }
}

// Writes a Prolog variable, under its moved name if it has one. A null moved_ means that no
// variable is moved.
void Translator::variable(const std::string& name) {
  if (moved_ != nullptr) {
    // A moved entry is already the full variable text with its "_", so nothing is put in front of
    // it. If x_quote stands before x' in the source, the entry for x' is _x_quote2, while x_quote
    // keeps _x_quote.
    if (const auto m = moved_->find(name); m != moved_->end()) return w_.variable(m->second);
  }
  // The "_" makes any name a valid variable: plVar accepts only an upper-case letter or "_" at the
  // start, and x alone would be a fatal error.
  w_.variable("_" + name);
}

// Both names are needed to find an identifier in the other facts, since identAsTerm writes a
// transparent function by realName and goes by newName for the other kinds.
void Translator::mkSymbol(const UniqueIdent& u) {
  w_.beginFact();
  term("symbol", u.newName, u.realName, u.bindingLoc, symbolKind(u));
  w_.endFact();
}

// ---------------------------------------------------------------------------
// Patterns

void Translator::tp(const LPattern& lp) {
  // Uses the same counter as te, so patterns nested inside expressions add to one depth.
  const Level level(*this);
  visitAlt(lp.unLabel(), [&](const auto& p) {
    using P = std::decay_t<decltype(p)>;
    if constexpr (std::is_same_v<P, IntPat>) {
      term("int", p.value);
    } else if constexpr (std::is_same_v<P, TruePat>) {
      w_.atom("true");
    } else if constexpr (std::is_same_v<P, FalsePat>) {
      w_.atom("false");
    } else if constexpr (std::is_same_v<P, WildCard>) {
      w_.wildCard();
    } else if constexpr (std::is_same_v<P, Also> || std::is_same_v<P, Append> || std::is_same_v<P, DotPat> ||
                         std::is_same_v<P, ListEnumPat> || std::is_same_v<P, TuplePat>) {
      constexpr std::string_view functor = std::is_same_v<P, Also>          ? "alsoPattern"
                                           : std::is_same_v<P, Append>      ? "appendPattern"
                                           : std::is_same_v<P, DotPat>      ? "dotpat"
                                           : std::is_same_v<P, ListEnumPat> ? "listPat"
                                                                            : "tuplePat";
      // These five differ only in the functor; their subpatterns form one list argument, as in
      // 'tuplePat'([P,Q]).
      term(functor, p.pats);
    } else if constexpr (std::is_same_v<P, SingleSetPat>) {
      w_.open("singleSetPat");
      // The only element is still wrapped in a list, giving 'singleSetPat'([P]).
      w_.openList();
      tp(p.pat);
      w_.closeList();
      w_.close();
    } else if constexpr (std::is_same_v<P, EmptySetPat>) {
      w_.atom("emptySet");
    } else if constexpr (std::is_same_v<P, ConstrPat> || std::is_same_v<P, VarPat>) {
      identAsTerm(p.ident);
    } else if constexpr (std::is_same_v<P, Selectors>) {
      // Selector patterns have no term form, so a tree that holds one cannot be translated.
      support::fatalError("missing case in tp : Selectors");
    } else {
      // A new kind of pattern without a branch of its own fails to compile here instead of being
      // taken for a SelectorPat.
      static_assert(std::is_same_v<P, SelectorPat>);
      support::fatalError("missing case in tp : Selector");
    }
  });
}

// ---------------------------------------------------------------------------
// Expressions: the pieces shared by several alternatives

void Translator::arg(const LRange& r) {
  // The number of arguments follows the form: one list for an enumeration, two bounds for a closed
  // range and the lower bound alone for an open one. The range 1..3 gives
  // 'rangeClosed'('int'(1),'int'(3)).
  visitAlt(r.unLabel(), [&](const auto& x) {
    using R = std::decay_t<decltype(x)>;
    if constexpr (std::is_same_v<R, RangeEnum>) {
      term("rangeEnum", x.elems);
    } else if constexpr (std::is_same_v<R, RangeClosed>) {
      term("rangeClosed", x.from, x.to);
    } else {
      term("rangeOpen", x.from);
    }
  });
}

void Translator::arg(const LCompGen& g) {
  visitAlt(g.unLabel(), [&](const auto& x) {
    if constexpr (std::is_same_v<std::decay_t<decltype(x)>, Generator>) {
      term("comprehensionGenerator", x.pat, x.exp);
    } else {
      term("comprehensionGuard", x.exp);
    }
  });
}

void Translator::arg(const LCommField& f) {
  // An input holds a pattern and an output an expression. In c?x:S!e the fields become an inGuard
  // term with x and S, then an out term with e.
  visitAlt(f.unLabel(), [&](const auto& x) {
    using F = std::decay_t<decltype(x)>;
    if constexpr (std::is_same_v<F, InComm>) {
      term("in", x.pat);
    } else if constexpr (std::is_same_v<F, InCommGuarded>) {
      term("inGuard", x.pat, x.set);
    } else {
      term("out", x.exp);
    }
  });
}

void Translator::arg(const LLink& l) { term("link", l.unLabel().left, l.unLabel().right); }

void Translator::arg(const LLinkList& l) {
  visitAlt(l.unLabel(), [&](const auto& x) {
    if constexpr (std::is_same_v<std::decay_t<decltype(x)>, Links>) {
      term("linkList", x.links);
    } else {
      // Here the generators come before the links they bind names for.
      term("linkListComp", x.gens, x.links);
    }
  });
}

void Translator::arg(const LRename& r) { term("rename", r.unLabel().from, r.unLabel().to); }

// Shared by the replicated operators whose term is generators, process, location. The location is
// that of the generator list, not of the whole expression.
void Translator::repProc(std::string_view functor, const LCompGenList& gens, const LExp& proc) {
  term(functor, gens.unLabel(), proc, gens.srcLoc());
}

// ---------------------------------------------------------------------------
// Expressions by alternative

template <>
void Translator::exp(const Var& x, const LExp& self) {
  const UniqueIdent& u = unUIdent(x.ident.unLabel());
  // A variable bound inside an expression never gives val_of, whatever its kind.
  if (u.prologMode == PrologMode::PrologGround && u.idType == IDType::VarID) {
    // Keeps the place of the use beside the name. In a pattern the same variable is written by
    // identAsTerm as a plain atom, without val_of.
    term("val_of", x.ident, self.srcLoc());
  } else {
    identAsTerm(x.ident);
  }
}

template <>
void Translator::exp(const IntExp& x, const LExp&) {
  term("int", x.value);
}

template <>
void Translator::exp(const SetExp& x, const LExp&) {
  term("setExp", x.range, x.comprehension);
}

template <>
void Translator::exp(const ListExp& x, const LExp&) {
  term("listExp", x.range, x.comprehension);
}

template <>
void Translator::exp(const ClosureComprehension& x, const LExp&) {
  // The generators first, the reverse of the fields' order.
  term("closureComp", x.parts->second, x.parts->first);
}

template <>
void Translator::exp(const Let& x, const LExp&) {
  w_.open("let");
  w_.openList();
  // Lets nest, so the flag is saved and put back: after an inner let ends, the remaining
  // declarations of the outer one must still be written as list elements.
  const bool outer = declTermsInList_;
  declTermsInList_ = true;
  // The list can be longer than x.decls, as td writes one element for each clause of a function
  // and for each name of a channel declaration.
  for (const LDecl& d : x.decls) td(d);
  declTermsInList_ = outer;
  w_.closeList();
  te(x.body);
  w_.close();
}

template <>
void Translator::exp(const Ifte& x, const LExp& self) {
  w_.open("ifte");
  te(x.cond);
  te(x.thenExp);
  te(x.elseExp);
  // The stretches of the keywords: "if" with the condition, then the gaps
  // that hold "then" and "else".
  mkSrcLoc(srcLocFromTo(self.srcLoc(), x.cond.srcLoc()));
  mkSrcLoc(srcLocBetween(x.cond.srcLoc(), x.thenExp.srcLoc()));
  mkSrcLoc(srcLocBetween(x.thenExp.srcLoc(), x.elseExp.srcLoc()));
  w_.close();
}

template <>
void Translator::exp(const CallFunction& x, const LExp& self) {
  // Checked first, because front() on an empty vector is undefined.
  if (x.args.empty()) support::fatalError("CallFunction without args" + recordNotation(self));
  // The two forms differ in more than the functor: agent_call starts with the location of the
  // called function and takes the only element of args, agent_call_curry has no location and takes
  // all of args as a list.
  if (x.args.size() == 1) {
    term("agent_call", x.fun.srcLoc(), x.fun, x.args.front());
  } else {
    term("agent_call_curry", x.fun, x.args);
  }
}

template <>
void Translator::exp(const CallBuiltIn& x, const LExp& self) {
  const Const c = lBuiltInToConst(x.builtIn);
  const bool process = isProcessBuiltin(c);
  bool anyArgument = false;
  // args may hold groups that are all empty, so testing x.args.empty() would not be enough.
  for (const auto& group : x.args) anyArgument = anyArgument || !group.empty();
  // The groups' arguments as one list of arguments; a process operator's
  // location in front of them.
  w_.open("builtin_call");
  // Without arguments the name must be a plain atom, since open would leave empty parentheses. A
  // process operator has at least its location, so it can always be opened.
  if (!process && !anyArgument) {
    w_.atom(builtinSpelling(c));
  } else {
    w_.open(builtinSpelling(c));
    if (process) mkSrcLoc(self.srcLoc());
    // The grouping is dropped: groups (a,b) and (c) become the three arguments a, b, c.
    for (const auto& group : x.args) {
      for (const LExp& a : group) te(a);
    }
    w_.close();
  }
  w_.close();
}

template <>
void Translator::exp(const Lambda& x, const LExp&) {
  term("lambda", x.params, x.body);
}

template <>
void Translator::exp(const Stop&, const LExp& self) {
  term("stop", self.srcLoc());
}

template <>
void Translator::exp(const Skip&, const LExp& self) {
  term("skip", self.srcLoc());
}

// The constants from here to IntSet are bare atoms and keep no location, unlike stop and skip.
template <>
void Translator::exp(const CTrue&, const LExp&) {
  w_.atom("true");
}
template <>
void Translator::exp(const CFalse&, const LExp&) {
  w_.atom("false");
}
template <>
void Translator::exp(const Events&, const LExp&) {
  w_.atom("Events");
}
template <>
void Translator::exp(const BoolSet&, const LExp&) {
  w_.atom("boolType");
}
template <>
void Translator::exp(const IntSet&, const LExp&) {
  w_.atom("intType");
}

template <>
void Translator::exp(const TupleExp& x, const LExp&) {
  term("tupleExp", x.elems);
}

template <>
void Translator::exp(const Parens& x, const LExp&) {
  // Parentheses leave no trace in the output, as the nesting of terms already shows the structure;
  // they still count as one level of depth.
  te(x.inner);
}

template <>
void Translator::exp(const AndExp& x, const LExp&) {
  term("bool_and", x.left, x.right);
}

template <>
void Translator::exp(const OrExp& x, const LExp&) {
  term("bool_or", x.left, x.right);
}

template <>
void Translator::exp(const NotExp& x, const LExp&) {
  term("bool_not", x.operand);
}

template <>
void Translator::exp(const NegExp& x, const LExp&) {
  term("negate", x.operand);
}

template <>
void Translator::exp(const Fun1& x, const LExp&) {
  term(builtinSpelling(lBuiltInToConst(x.op)), x.operand);
}

template <>
void Translator::exp(const Fun2& x, const LExp& self) {
  const Const c = lBuiltInToConst(x.op);
  w_.open(builtinSpelling(c));
  te(x.left);
  te(x.right);
  // Only a process operator gets this third argument, with the location of the whole expression
  // and that of the operator itself. Other binary built-ins have two arguments.
  if (isProcessBuiltin(c)) term("src_span_operator", self.srcLoc(), x.op.srcLoc());
  w_.close();
}

template <>
void Translator::exp(const DotTuple& x, const LExp&) {
  term("dotTuple", x.elems);
}

template <>
void Translator::exp(const Closure& x, const LExp&) {
  term("closure", x.elems);
}

template <>
void Translator::exp(const ProcSharing& x, const LExp& self) {
  term("sharing", x.alphabet, x.left, x.right, self.srcLoc());
}

template <>
void Translator::exp(const ProcAParallel& x, const LExp& self) {
  // Each alphabet beside its process.
  term("aParallel", x.leftAlphabet, x.left, x.rightAlphabet, x.right, self.srcLoc());
}

template <>
void Translator::exp(const ProcLinkParallel& x, const LExp&) {
  // The location is that of the link list, not of the whole expression.
  term("lParallel", x.links, x.left, x.right, x.links.srcLoc());
}

template <>
void Translator::exp(const ProcRenaming& x, const LExp& self) {
  // The two forms order their arguments differently: without generators the renamings come before
  // the process and the location ends the term; with generators the process comes first and no
  // location is written.
  if (!x.gens) {
    term("procRenaming", *x.renames, x.proc, self.srcLoc());
  } else {
    term("procRenamingComp", x.proc, x.gens->unLabel(), *x.renames);
  }
}

template <>
void Translator::exp(const ProcException& x, const LExp& self) {
  term("exception", x.alphabet, x.left, x.right, self.srcLoc());
}

template <>
void Translator::exp(const ProcRepSequence& x, const LExp&) {
  repProc("repSequence", x.gens, x.proc);
}
template <>
void Translator::exp(const ProcRepInternalChoice& x, const LExp&) {
  repProc("repInternalChoice", x.gens, x.proc);
}
template <>
void Translator::exp(const ProcRepExternalChoice& x, const LExp&) {
  repProc("repChoice", x.gens, x.proc);
}
template <>
void Translator::exp(const ProcRepInterleave& x, const LExp&) {
  repProc("repInterleave", x.gens, x.proc);
}

template <>
void Translator::exp(const ProcRepAParallel& x, const LExp&) {
  // Not written by repProc, because the alphabet and the process are joined into one pair argument
  // between the generators and the location.
  w_.open("procRepAParallel");
  arg(x.gens.unLabel());
  term("pair", x.alphabet, x.proc);
  mkSrcLoc(x.gens.srcLoc());
  w_.close();
}

template <>
void Translator::exp(const ProcRepLinkParallel& x, const LExp&) {
  // The links stand before the generators, as the alphabet does in procRepSharing.
  term("procRepLinkParallel", x.links, x.gens.unLabel(), x.proc, x.gens.srcLoc());
}

template <>
void Translator::exp(const ProcRepSharing& x, const LExp&) {
  term("procRepSharing", x.alphabet, x.gens.unLabel(), x.proc, x.gens.srcLoc());
}

template <>
void Translator::exp(const PrefixExp& x, const LExp&) {
  // The argument order is not the source order: for c?x -> P the term holds the location of c, the
  // list of fields, c, P and last the location of the arrow.
  w_.open("prefix");
  mkSrcLoc(x.channel.srcLoc());
  arg(x.commFields);
  te(x.channel);
  te(x.proc);
  // The gap that holds the arrow.
  const SrcLoc beforeArrow = x.commFields.empty() ? x.channel.srcLoc() : x.commFields.back().srcLoc();
  // The arrow follows the last field, or the channel itself when there are no fields, as in c ->
  // P; back() may not be called on an empty list.
  mkSrcLoc(srcLocBetween(beforeArrow, x.proc.srcLoc()));
  w_.close();
}

// The renamer's result must not hold this alternative or the three after it; meeting one ends the
// translation with an error that names it.
template <>
void Translator::exp(const PrefixI&, const LExp&) {
  support::fatalError("missing case in te :PrefixI");
}
template <>
void Translator::exp(const LetI&, const LExp&) {
  support::fatalError("missing case in te :LetI");
}
template <>
void Translator::exp(const LambdaI&, const LExp&) {
  support::fatalError("missing case in te :LambdaI");
}
template <>
void Translator::exp(const ExprWithFreeNames&, const LExp&) {
  support::fatalError("missing case in te :ExprWithFreeNames");
}

// The labelled node is passed along with its alternative because the location belongs to the
// label.
void Translator::te(const LExp& e) {
  const Level level(*this);
  visitAlt(e.unLabel(), [&](const auto& x) { exp(x, e); });
}

// ---------------------------------------------------------------------------
// Declarations

void Translator::beginDeclTerm() {
  // Inside a let the term is a list element, and the writer sets the commas; elsewhere it is a
  // fact of its own.
  if (!declTermsInList_) w_.beginFact();
}

// The flag must have the value it had at the matching beginDeclTerm. A let in between keeps to
// this by restoring it.
void Translator::endDeclTerm() {
  if (!declTermsInList_) w_.endFact();
}

// Entry point for a declaration that stands on its own: clears the flag, so its terms become
// facts, and restores it afterwards.
void Translator::declarationFacts(const LDecl& d) {
  const bool outer = declTermsInList_;
  declTermsInList_ = false;
  td(d);
  declTermsInList_ = outer;
}

// Writes one clause as one term. f(x,y) = e gives an agent term with head 'f'(X,Y), f(x)(y) = e an
// agent_curry term with head 'f'([X],[Y]), and P = e an agent_curry term with the atom 'P' as
// head. Each has three arguments: head, body and location.
void Translator::funCase(const LIdent& name, const FunCase& c) {
  const auto* clause = std::get_if<FunClause>(&c.alt);
  if (clause == nullptr) support::fatalError("unexpected case in mkFunBind: FunCaseI");
  const std::string_view functor = plName(name);
  beginDeclTerm();
  if (clause->params.size() == 1) {
    // One parameter group: the patterns are the head's arguments.
    w_.open("agent");
    const auto& group = clause->params.front();
    // A clause f() has one group without patterns, and its head is the atom alone, as empty
    // parentheses are not a term.
    if (group.empty()) {
      w_.atom(functor);
    } else {
      w_.open(functor);
      for (const LPattern& p : group) tp(p);
      w_.close();
    }
  } else {
    // None or several: one list argument per group.
    w_.open("agent_curry");
    if (clause->params.empty()) {
      w_.atom(functor);
    } else {
      w_.open(functor);
      // An empty group among several is written as [], so the head keeps one argument per group.
      for (const auto& group : clause->params) arg(group);
      w_.close();
    }
  }
  te(clause->body);
  // The location covers the body only, not the head of the clause.
  mkSrcLoc(clause->body.srcLoc());
  w_.close();
  endDeclTerm();
}

void Translator::assertion(const AssertDecl& a, const SrcLoc& declLoc) {
  const auto negation = [](bool negated) { return std::string_view(negated ? "True" : "False"); };
  // The number of arguments in each branch has to match the dynamic directives in kDirectives,
  // such as assertRef/5 and assertTauPrio/6.
  visitAlt(a, [&](const auto& x) {
    using A = std::decay_t<decltype(x)>;
    if constexpr (std::is_same_v<A, AssertBool>) {
      term("assertBool", x.exp);
    } else if constexpr (std::is_same_v<A, AssertRefine>) {
      term("assertRef", negation(x.negated), x.spec, conName(x.op.unLabel()), x.impl, declLoc);
    } else if constexpr (std::is_same_v<A, AssertLTLCTL>) {
      term(x.formulaType.unLabel() == FormulaType::LTL ? "assertLtl" : "assertCtl", negation(x.negated), x.proc,
           x.formula, declLoc);
    } else if constexpr (std::is_same_v<A, AssertTauPrio>) {
      term("assertTauPrio", negation(x.negated), x.spec, conName(x.op.unLabel()), x.impl, x.tauSet, declLoc);
    } else {
      static_assert(std::is_same_v<A, AssertModelCheck>);
      // The extension is told by the functor and a fourth argument. Neither model-check form
      // carries a location.
      if (x.ext) {
        term("assertModelCheckExt", negation(x.negated), x.proc, conName(x.model.unLabel()), conName(x.ext->unLabel()));
      } else {
        term("assertModelCheck", negation(x.negated), x.proc, conName(x.model.unLabel()));
      }
    }
  });
}

void Translator::arg(const LNATuples& c) {
  visitAlt(c.unLabel(), [&](const auto& x) {
    // A single type is written as its expression without a wrapper; only a tuple gets a term of
    // its own.
    if constexpr (std::is_same_v<std::decay_t<decltype(x)>, TypeTuple>) {
      term("typeTuple", x.elems);
    } else {
      te(x.exp);
    }
  });
}

void Translator::arg(const LTypeDef& t) { term("dotTupleType", t.unLabel().components); }

void Translator::arg(const LConstructor& c) {
  const Constructor& k = c.unLabel();
  // A constructor with fields has its own functor, constructorC, and a second argument for their
  // type.
  if (k.fieldTypes) {
    term("constructorC", k.name, *k.fieldTypes);
  } else {
    term("constructor", k.name);
  }
}

// Functions and channels may write several terms and open each one themselves; every other
// declaration writes exactly one, between the shared beginDeclTerm and endDeclTerm.
void Translator::td(const LDecl& ld) {
  visitAlt(ld.unLabel(), [&](const auto& x) {
    using D = std::decay_t<decltype(x)>;
    if constexpr (std::is_same_v<D, FunBind>) {
      for (const FunCase& c : x.cases) funCase(x.name, c);
    } else if constexpr (std::is_same_v<D, Channel>) {
      // One term per name, with the type repeated in each: channel a, b : T gives a term for a and
      // another for b.
      for (const LIdent& name : x.names) {
        beginDeclTerm();
        w_.open("channel");
        identAsTerm(name);
        if (x.type) {
          term("type", *x.type);
        } else {
          // A channel without a type gets this atom in its place, so a channel term has two
          // arguments in either case.
          term("type", std::string_view("dotUnitType"));
        }
        w_.close();
        endDeclTerm();
      }
    } else {
      beginDeclTerm();
      if constexpr (std::is_same_v<D, PatBind>) {
        term("bindval", x.pat, x.exp, ld.srcLoc());
      } else if constexpr (std::is_same_v<D, Assert>) {
        assertion(x.assertion.unLabel(), ld.srcLoc());
      } else if constexpr (std::is_same_v<D, Transparent>) {
        w_.open("cspTransparent");
        w_.openList();
        for (const LIdent& name : x.names) w_.atom(plName(name));
        w_.closeList();
        w_.close();
      } else if constexpr (std::is_same_v<D, SubType> || std::is_same_v<D, DataType>) {
        term(std::is_same_v<D, SubType> ? "subTypeDef" : "dataTypeDef", x.name, x.constructors);
      } else if constexpr (std::is_same_v<D, NameType>) {
        w_.open("nameType");
        identAsTerm(x.name);
        term("type", x.type);
        w_.close();
      } else {
        // Makes a new kind of declaration without a branch a compile error instead of a cspPrint
        // term.
        static_assert(std::is_same_v<D, Print>);
        term("cspPrint", x.exp);
      }
      endDeclTerm();
    }
  });
}

}  // namespace tarnik::prolog
